// Handlers of the main window whose work belongs to parts of the program
// built later. Each is the one place its part fills; until then a command
// does nothing (it never pretends to have done its work).
#include "album/main_frame.h"

namespace orvo::album {

void TMainConvFrame::Exit1Click() { close(); }

// Removing pictures.
void TMainConvFrame::RemoveImageClick() {}
// The picture editor.
void TMainConvFrame::EditImageClick() {}
void TMainConvFrame::Edit1Click() {}
// Export, mail, help and about.
void TMainConvFrame::ExportPicture1Click() {}
void TMainConvFrame::Sendto2Click() {}
void TMainConvFrame::UserGuide1Click() {}
void TMainConvFrame::About1Click() {}
// Printing.
void TMainConvFrame::PrintImageClick() {}
void TMainConvFrame::PrinterSetup1Click() {}
// The picture clipboard.
void TMainConvFrame::Copy1Click() {}
void TMainConvFrame::Cut1Click() {}
void TMainConvFrame::Paste1Click() {}
// Private pictures and selection.
void TMainConvFrame::ShowPrivateRecords1Click() {}
void TMainConvFrame::MarkPrivateRecords1Click() {}
void TMainConvFrame::HidePrivateRecords1Click() {}
void TMainConvFrame::SelectAll1Click() {}
void TMainConvFrame::SelectSpeci1Click() {}
void TMainConvFrame::UnselectAll1Click() {}
void TMainConvFrame::InvertSelection1Click() {}
// Slide show.
void TMainConvFrame::ShowPhotoOptions1Click() {}
void TMainConvFrame::Timer1Timer() {}
// Album management and opening an album.
void TMainConvFrame::PopupMenu3Popup() {}
void TMainConvFrame::Sendto1Click(ui::MenuItem&) {}
void TMainConvFrame::DeleteSelAlbumClick() {}
void TMainConvFrame::SelectAll2Click() {}
void TMainConvFrame::UnselectAll2Click() {}
void TMainConvFrame::InvertSelection2Click() {}
void TMainConvFrame::PageControl1Change() {}

}  // namespace orvo::album
