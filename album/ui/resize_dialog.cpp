/*
 * Keeps four linked views of one target size in step: the width and height fields, two percentage
 * fields and an aspect-ratio field. FormShow seeds every value from SourceBitmap. Each key-up
 * handler parses its own field and recomputes the dependent values in the shared members.
 * RefreshFields then rewrites all five fields, including the one being typed in. OK turns NewWidth
 * and NewHeight into ResultBitmap, by a filtered resampling when "Use Sample" is ticked and by a
 * plain stretch otherwise.
 */
#include "album/ui/resize_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "album/imaging/colour_models.h"
#include "album/ui/effect_panel.h"

namespace orvo::album {
namespace {

constexpr int kMaxSize = 999;  // the size fields hold three digits
constexpr int kMaxPercent = 200;
// Typed sizes above this are rewritten to it, and with the ratio locked it also caps the computed
// side; the percentage path can still reach 999.
constexpr int kFieldLimit = 320;  // what a typed size is cut to

// Both helpers round and hold to a range: Size(0) is 1, and Percent(999) is 200, since the
// percentage fields accept three digits.
int Size(double x) { return RoundInto(x, 1, kMaxSize); }
int Percent(double x) { return RoundInto(x, 1, kMaxPercent); }

// The whole number a field holds; nothing for other text.
std::optional<int> FieldNumber(const std::string& text) {
    // from_chars accepts a leading minus but no spaces or plus sign; empty text, trailing
    // characters and values beyond int range all give nothing, so a half-typed field leaves the
    // state alone.
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The ratio a field holds: a finite number above 0, else nothing.
std::optional<double> RatioNumber(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars parses "inf" and "nan", so isfinite and the v > 0 test, which is false for NaN,
    // refuse them along with 0 and negatives.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v;
}

// A real as the class library writes it: 15 significant digits.
std::string RealText(double v) {
    char buf[40];
    // For 640 x 480 the ratio prints as 1.33333333333333, for 1 / 3 as 0.333333333333333, and 2
    // prints as 2.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace

TResizeForm::TResizeForm() : Form("TResizeForm") {
    caption = "Resize";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::OwnerFormCenter;
    setBounds(0, 0, 194, 348);
    GroupBox1.setBounds(8, 8, 178, 100);
    ActWidEdit.setBounds(8, 20, 60, 21);
    Label1.setBounds(76, 24, 10, 13);
    ActHeiEdit.setBounds(92, 20, 60, 21);
    RatioCheckBox.setBounds(8, 48, 160, 17);
    RatioEdit.setBounds(8, 70, 90, 21);
    Label2.setBounds(104, 74, 30, 13);
    GroupBox2.setBounds(8, 116, 178, 76);
    ActHPercEdit.setBounds(8, 20, 60, 21);
    ActVPercEdit.setBounds(92, 20, 60, 21);
    SynchronCheck.setBounds(8, 50, 120, 17);
    CheckBox1.setBounds(8, 200, 120, 17);
    GroupBox3.setBounds(8, 224, 178, 52);
    TypeCombo.setBounds(8, 20, 160, 21);
    BitBtn1.setBounds(16, 296, 75, 25);
    BitBtn2.setBounds(102, 296, 75, 25);
    BitBtn1.isDefault = true;
    BitBtn2.isCancel = true;
    // The four size and percentage fields take digits only and at most three of them, so "12345"
    // typed arrives as 123.
    for (ui::Edit* e : {&ActWidEdit, &ActHeiEdit, &ActHPercEdit, &ActVPercEdit}) {
        e->numbersOnly = true;
        e->maxLength = 3;
    }
    for (const NamedKernel& k : ResampleKernels()) TypeCombo.items.push_back(k.name);
    // Starts on the seventh kernel listed, disabled until "Use Sample" is ticked, since only the
    // resampling path reads it.
    TypeCombo.setItemIndex(6);
    TypeCombo.setEnabled(false);

    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    // The key and shift state are ignored: each key-up reparses the whole field text.
    ActWidEdit.onKeyUp = [this](std::uint16_t&, ui::ShiftState) { ActWidEditKeyUp(); };
    ActHeiEdit.onKeyUp = [this](std::uint16_t&, ui::ShiftState) { ActHeiEditKeyUp(); };
    ActHPercEdit.onKeyUp = [this](std::uint16_t&, ui::ShiftState) { ActHPercEditKeyUp(); };
    ActVPercEdit.onKeyUp = [this](std::uint16_t&, ui::ShiftState) { ActVPercEditKeyUp(); };
    RatioEdit.onKeyUp = [this](std::uint16_t&, ui::ShiftState) { RatioEditKeyUp(); };
    CheckBox1.onClick = [this] { CheckBox1Click(); };
    BitBtn1.onClick = [this] { BitBtn1Click(); };
}

void TResizeForm::FormCreate() {
    SourceBitmap.setFormat(graphics::PixelFormat::Bit24);
    ResultBitmap.setFormat(graphics::PixelFormat::Bit24);
}

void TResizeForm::FormShow() {
    // Set again at every showing, after the editor has filled SourceBitmap, so the picture is
    // 24-bit before its size is read.
    SourceBitmap.setFormat(graphics::PixelFormat::Bit24);
    OrigWidth = NewWidth = SourceBitmap.width();
    OrigHeight = NewHeight = SourceBitmap.height();
    WidthPercent = HeightPercent = 100;
    // A zero-height picture leaves Ratio at its previous value, which is 0 on the first showing.
    if (SourceBitmap.height() != 0) Ratio = static_cast<double>(SourceBitmap.width()) / SourceBitmap.height();
    RefreshFields();
}

void TResizeForm::RefreshFields() {
    // Rewrites every field from the members, which reverts any text a handler refused and
    // overwrites the field being typed in with the value actually kept.
    ActWidEdit.setText(std::to_string(NewWidth));
    ActHeiEdit.setText(std::to_string(NewHeight));
    ActHPercEdit.setText(std::to_string(WidthPercent));
    ActVPercEdit.setText(std::to_string(HeightPercent));
    RatioEdit.setText(RealText(Ratio));
}

void TResizeForm::UpdatePercentages() {
    // Percentages are relative to the original size: a height of 180 out of 480 gives 180 / 4.8 =
    // 37.5, rounded to 38.
    WidthPercent = Percent(NewWidth / (OrigWidth / 100.0));
    HeightPercent = Percent(NewHeight / (OrigHeight / 100.0));
}

void TResizeForm::SizesFromPercentages() {
    // Sizes follow the percentages without looking at the ratio lock or the 320 limit: 200 % of
    // 640 x 480 gives 1280, held to 999, and 960, while both percentages stay 200.
    NewWidth = Size(OrigWidth / 100.0 * WidthPercent);
    NewHeight = Size(OrigHeight / 100.0 * HeightPercent);
}

void TResizeForm::ActWidEditKeyUp() {
    // Text that is not a whole number returns before anything is refreshed, so the field keeps
    // what was typed.
    std::optional<int> typed = FieldNumber(ActWidEdit.text());
    if (!typed) return;
    // Anything above 320 is cut to 320, both in the value used and in the field itself.
    if (*typed > kFieldLimit) {
        ActWidEdit.setText(std::to_string(kFieldLimit));
        typed = kFieldLimit;
    }
    const bool locked = RatioCheckBox.checked();
    NewWidth = Size(*typed);
    // With the lock on, the height follows from the width; with it off, the height stays as it
    // was.
    if (locked) NewHeight = Size(NewWidth / Ratio);
    // At exactly 320 wide, a height above 240 is cut to 240 and, if locked, the width is
    // rederived: a 480 x 640 picture at width 320 gives height 427, then 240 x 0.75 = 180 wide.
    // This cut also applies unlocked.
    if (NewHeight > 240 && NewWidth == kFieldLimit) {
        NewHeight = 240;
        if (locked) NewWidth = Size(240 * Ratio);
    }
    // The height the ratio gives stays within the height field's own range.
    if (locked && NewHeight > kFieldLimit) {
        // A 100 x 300 picture (ratio 1/3) at width 200 gives height 600, cut to 320, and a width
        // of 320 / 3 = 107.
        NewHeight = kFieldLimit;
        NewWidth = Size(kFieldLimit * Ratio);
    }
    // Percentages are recomputed from the sizes here, unlike in the percentage path.
    UpdatePercentages();
    RefreshFields();
}

void TResizeForm::ActHeiEditKeyUp() {
    std::optional<int> typed = FieldNumber(ActHeiEdit.text());
    if (!typed) return;
    if (*typed > kFieldLimit) {
        ActHeiEdit.setText(std::to_string(kFieldLimit));
        typed = kFieldLimit;
    }
    const bool locked = RatioCheckBox.checked();
    NewHeight = Size(*typed);
    if (locked) NewWidth = Size(NewHeight * Ratio);
    // Mirror of the width handler: on 640 x 480, height 320 gives width 427, which passes 240
    // while the height is 320, so the width becomes 240 and the height 240 / 1.333 = 180.
    if (NewWidth > 240 && NewHeight == kFieldLimit) {
        NewWidth = 240;
        if (locked) NewHeight = Size(240 / Ratio);
    }
    // The width the ratio gives stays within the width field's own range.
    if (locked && NewWidth > kFieldLimit) {
        NewWidth = kFieldLimit;
        NewHeight = Size(kFieldLimit / Ratio);
    }
    UpdatePercentages();
    RefreshFields();
}

void TResizeForm::PercentTyped(const ui::Edit& field, int& percent, int& otherPercent) {
    const std::optional<int> typed = FieldNumber(field.text());
    if (!typed) return;
    // A typed 0 becomes 1 %, which on 300 x 200 gives 3 x 2.
    percent = Percent(*typed);
    // With "Synchron" ticked both percentages match, so the proportions hold whatever the ratio
    // lock says; unticked, only this side changes.
    if (SynchronCheck.checked()) otherPercent = percent;
    SizesFromPercentages();
    RefreshFields();
}

void TResizeForm::ActHPercEditKeyUp() { PercentTyped(ActHPercEdit, WidthPercent, HeightPercent); }

void TResizeForm::ActVPercEditKeyUp() { PercentTyped(ActVPercEdit, HeightPercent, WidthPercent); }

void TResizeForm::RatioEditKeyUp() {
    // An empty field returns before RefreshFields, so it stays empty while a new ratio is typed;
    // any other refused text is overwritten at once.
    if (RatioEdit.text().empty()) return;
    const std::optional<double> typed = RatioNumber(RatioEdit.text());
    if (typed) {
        // Held to the ratios whose height for the width in force lies in
        // the size fields' range 1..320: NewWidth / 320 up to NewWidth.
        const double width = std::max(NewWidth, 1);
        // For width 640 the range is 2..640: 0.0001 becomes 2 (height 320) and 1e9 becomes 640
        // (height 1).
        Ratio = std::clamp(*typed, width / kFieldLimit, width);
        // Only the height moves; the width stays, and this happens whether or not the ratio lock
        // is ticked.
        NewHeight = RoundInto(NewWidth / Ratio, 1, kFieldLimit);
        UpdatePercentages();
    }
    // A refused text (0, below 0, not a number) changes nothing and the
    // field shows the ratio in force again.
    RefreshFields();
}

void TResizeForm::CheckBox1Click() { TypeCombo.setEnabled(CheckBox1.checked()); }

ResampleKernel TResizeForm::SelectedKernel() const {
    const ResampleKernel k = FindKernel(TypeCombo.text());
    // FindKernel's result tests false for a name it does not know, such as text typed into the
    // combo.
    return k ? k : MitchellFilter;
}

void TResizeForm::BitBtn1Click() {
    // The result takes the new size and the source's pixel format before either path draws into
    // it.
    ResultBitmap.reset(NewWidth, NewHeight);
    ResultBitmap.setFormat(SourceBitmap.format());
    // "Use Sample" resamples even when the size is unchanged.
    if (CheckBox1.checked()) {
        {
            // The inner block ends the effect run before EndEffectDialog ends the dialog.
            EffectRun run(*this, "Resampling...", {&BitBtn1, &BitBtn2});
            ResampleBitmap(SourceBitmap, ResultBitmap, NewWidth, NewHeight, SelectedKernel(), 3.0f, EffectProgress);
        }
        EndEffectDialog(*this, ui::Result::Ok);
        return;
    }
    // Without resampling, an unchanged size answers Cancel, so the caller sees no change.
    if (NewWidth == SourceBitmap.width() && NewHeight == SourceBitmap.height()) {
        modalResult = ui::Result::Cancel;
        return;
    }
    // A plain stretch of the whole source over the whole result.
    graphics::Canvas(ResultBitmap).StretchDraw({0, 0, NewWidth, NewHeight}, SourceBitmap);
    modalResult = ui::Result::Ok;
}

}  // namespace orvo::album
