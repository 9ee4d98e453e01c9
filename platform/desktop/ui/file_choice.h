// What a person chose in a file dialog besides the files: the filter (from
// 1) and, in an export dialog, the range of records. An answerer that can
// tell them implements FileChoices; a dialog asks the current answerer
// right after its files were answered. 0 leaves what the dialog offered.
// Interface thread only.
#pragma once

#include <deque>

#include "platform/base/standin/export.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::ui {

// Default visibility: a dialog in a shared library casts the host's
// answerer to it.
class ORVO_EXPORT FileChoices {
public:
    virtual ~FileChoices() = default;
    // The filter and range given with the last files answered.
    virtual int lastFilter() const = 0;
    virtual int lastRange() const = 0;
};

// The filter and range of the file dialog just answered (0, 0 when the
// answerer tells none).
inline int LastChosenFilter() {
    auto* c = dynamic_cast<FileChoices*>(&CurrentAnswerer());
    return c ? c->lastFilter() : 0;
}
inline int LastChosenRange() {
    auto* c = dynamic_cast<FileChoices*>(&CurrentAnswerer());
    return c ? c->lastRange() : 0;
}

// A scripted answerer for tests that also scripts the filter and range:
// each file dialog takes the front of each queue that is not empty.
class ORVO_EXPORT ScriptedFileAnswerer : public ScriptedAnswerer, public FileChoices {
public:
    std::vector<std::string> openFiles(const FileDialogRequest& req) override {
        filter_ = TakeFront(filterAnswers);
        range_ = TakeFront(rangeAnswers);
        return ScriptedAnswerer::openFiles(req);
    }
    int lastFilter() const override { return filter_; }
    int lastRange() const override { return range_; }
    std::deque<int> filterAnswers, rangeAnswers;

private:
    static int TakeFront(std::deque<int>& q) {
        if (q.empty()) return 0;
        const int v = q.front();
        q.pop_front();
        return v;
    }
    int filter_ = 0, range_ = 0;
};

}  // namespace orvo::ui
