// The import and export library's file types (stand-in): a template file
// a type, read from a folder. A template is our own small text: lines of
// "Key=Value" ("Type" the 32-bit type code, "Description", "Pattern" the
// file pattern such as "*.csv", "Fields" the field names joined by ","),
// blank lines and lines starting with ";" skipped. The file's name without
// its extension is the template's name. Types are read in the order of
// their file names; at most the count the set was made with.
//
// Type codes: 1 comma-separated text, 2 tab-separated text, 10 expense
// archive. A new data root gets the three in the suite's "Templates"
// folder. Files and lines are bounded; a template that does not read is
// skipped. The objects belong to their caller; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::transito {

inline constexpr std::uint32_t kTypeCommaSeparated = 1, kTypeTabSeparated = 2, kTypeExpenseArchive = 10;
inline constexpr std::size_t kMaxTemplateBytes = 16 * 1024;
// The extension of template files when the caller names none.
inline constexpr const char* kTemplateExtension = "TPE";

class ORVO_EXPORT CFileTypes {
public:
    std::uint32_t m_typeCode = 0;
    std::string m_description;
    std::string m_pattern;
    std::string m_templateName;
    std::vector<std::string> m_fields;
    // "description|pattern|", the piece of a file dialog's filter.
    std::string GetFilterText() const { return m_description + "|" + m_pattern + "|"; }
};

// One template's text as a file type; false when it names no type code,
// no description or no pattern.
ORVO_EXPORT bool ParseTemplate(std::string_view text, std::string_view name, CFileTypes& out);
// The text ParseTemplate reads back.
ORVO_EXPORT std::string FormatTemplate(const CFileTypes& type);

class ORVO_EXPORT CAllTemplates {
public:
    explicit CAllTemplates(int most = 16) : most_(most) {}
    // Reads the templates "*.<extension>" of `folder` (the suite's
    // "Templates" folder when empty; extension kTemplateExtension when
    // empty), replacing those held. `flag` is kept for the callers' form.
    // Gives the number of types read.
    int ReadTemplates(const std::string& folder, const std::string& extension, int flag);
    int GetCount() const { return static_cast<int>(types_.size()); }
    // The type at `index` (null outside), its code into `type` when given.
    const CFileTypes* GetFileType(int index, std::uint32_t* type = nullptr) const;
    // The index of the first type whose pattern is "*.<extension>" (case
    // ignored), its code into `type`; -1 when none.
    int GetExtType(std::string_view extension, std::uint32_t* type = nullptr) const;
    // Every type's filter text in order, then "|".
    std::string GetFilter() const;
    // A template file the last ReadTemplates skipped: its path (a system
    // text) and why ("Access is denied.": the system's reason for a read
    // that failed; "it is not a template.", "it is larger than 16384
    // bytes.").
    struct Unreadable {
        std::string path, reason;
    };
    // The templates skipped, in the order met, for a caller to name: with
    // one skipped, the types after it move up a place in the filter, so a
    // caller that picks a type by its place refuses to go on.
    const std::vector<Unreadable>& GetUnreadable() const { return unreadable_; }

private:
    int most_;
    std::vector<CFileTypes> types_;
    std::vector<Unreadable> unreadable_;
};

// The suite's template folder (a native path).
ORVO_EXPORT std::string TemplateFolder();
// A new data root's part of this library (platform/standins/install): the
// three types' templates in the suite's "Templates" folder, each written
// only when missing. Throws std::runtime_error when one cannot be written.
ORVO_EXPORT void SeedDefaults(const std::string& root);

}  // namespace orvo::transito
