// One category's archive file while a run appends records to it: a table
// over the file in the conduit folder, made by the engine. An absent file
// starts empty, an existing one loses its records marked deleted; a file
// that cannot be read is left as it is, and the records go to a new file
// beside it, "<name> (n).<ext>" with the lowest n from 2 that no file has.
// An archive is only ever appended to: what it held stays. Owned by the
// engine's archive pass; not thread-safe.
#pragma once

#include <memory>
#include <string>

#include "platform/standins/rectables/table.h"

namespace orvo::conduits {

class CArchiveFile {
public:
    // Opens the archive of `category` at `path` into `table` (none when the
    // engine could not make one: 4102 and no table). A file that cannot be
    // read answers its status (archiving goes on), with no table when every
    // number beside it is taken.
    int Open(int category, std::string path, std::unique_ptr<rectables::CBaseTable> table);
    // The category of the archive open, -1 before the first.
    int Category() const { return category_; }
    // The table the records are appended to; null when none is open.
    rectables::CBaseTable* Table() const { return table_.get(); }
    int Save() { return table_->SaveTo(path_); }
    // What a failed Open or Save names beyond the disk (SaveFailureReason).
    std::string FailureReason(int status) const;

private:
    int category_ = -1;
    std::string path_;
    std::unique_ptr<rectables::CBaseTable> table_;
};

}  // namespace orvo::conduits
