// The UI library's component view base (its beginning): what every module
// view keeps for the host's find and go-to requests, the parameters of the
// last find and the item to go to. A module's view derives from it; its
// list, card and printing parts come later. Owned by its view; interface
// thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::orvoui {

class COrvoUIComponentView {
public:
    virtual ~COrvoUIComponentView() = default;

    // The text to find and the host's two values for it.
    void SetFindParameters(const std::string& text, std::int32_t first, std::int32_t second) {
        findText_ = text;
        findFirst_ = first;
        findSecond_ = second;
    }
    const std::string& FindText() const { return findText_; }
    std::int32_t FindFirst() const { return findFirst_; }
    std::int32_t FindSecond() const { return findSecond_; }

    // The item the host asks to show, with an optional text.
    void SetGotoItem(std::int32_t item, const std::string& text) {
        gotoItem_ = item;
        gotoText_ = text;
    }
    std::int32_t GotoItem() const { return gotoItem_; }
    const std::string& GotoText() const { return gotoText_; }

private:
    std::string findText_;
    std::int32_t findFirst_ = 0, findSecond_ = 0;
    std::int32_t gotoItem_ = -1;
    std::string gotoText_;
};

}  // namespace orvo::orvoui
