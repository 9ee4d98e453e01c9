// The text dump of the visible windows: one line per showing thing, indented
// two blanks per level, in a stable order (forms in the order they were
// shown, controls in creation order). Texts inside the windows are
// Windows-1252; the dump converts them to UTF-8 and writes them quoted, with
// '"' and '\' escaped and control characters as \r, \n, \t or \xNN.
//
// Line shape: `Kind Name key=value ... flags`, for example
//   Form TRename "Rename" modal
//     Edit Edit1 text="a.jpg" maxLength=16 focused
//     ListView ListView2 columns="File Name","Title"
//       [x] "Holiday" "My trip" selected
#pragma once

#include <ostream>
#include <string>

namespace orvo::ui {

class Application;
class Form;

class DumpWriter {
public:
    explicit DumpWriter(std::ostream& out) : out_(out) {}
    // Writes one line at the current depth.
    void line(const std::string& text);
    void indent() { ++depth_; }
    void outdent() { --depth_; }

private:
    std::ostream& out_;
    int depth_ = 0;
};

// A Windows-1252 text as a quoted UTF-8 dump token.
std::string Quote(const std::string& ansi);

// Dumps every showing form of the application.
void Dump(const Application& app, std::ostream& out);
std::string DumpText(const Application& app);
// Dumps one form (whether showing or not).
std::string DumpText(const Form& form);

}  // namespace orvo::ui
