/*
 * Reads and writes file-type templates, key=value texts giving a type code, a dialog description,
 * a file pattern and a field list. ParseTemplate turns one text into a CFileTypes, and
 * FormatTemplate writes the form it reads. ReadTemplates fills a CAllTemplates from the matching
 * files of a folder in name order and keeps the failures with their reasons; lookups by index, by
 * extension and the filter text work over that list. SeedDefaults writes the three stock templates
 * into a data root, keeping any already there.
 */
#include "platform/standins/transito/templates.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/standins/transito/expense_text.h"

namespace orvo::transito {
namespace {

// The line bound is checked before trimming, and a longer line fails the whole template; names
// past the field bound are dropped.
constexpr std::size_t kMaxTemplateLine = 1024;
constexpr std::size_t kMaxTemplateFields = 32;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool ParseTemplate(std::string_view text, std::string_view name, CFileTypes& out) {
    if (text.size() > kMaxTemplateBytes) return false;
    CFileTypes t;
    t.m_templateName = std::string(name);
    bool haveType = false;
    // Lines split on '\n' alone, and Trim drops a trailing '\r', so CRLF and LF files read alike.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() > kMaxTemplateLine) return false;
        line = Trim(line);
        // Blank lines, lines starting with ';' and lines without '=' are skipped; keys compare
        // without case, and a repeated key overwrites the earlier value.
        if (line.empty() || line.front() == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (text::EqualsNoCase(key, "Type")) {
            std::uint32_t code = 0;
            // The whole value must be an unsigned decimal: "7" reads, while "7x", "-1" or an empty
            // value fail the template.
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), code);
            if (ec != std::errc() || p != value.data() + value.size()) return false;
            t.m_typeCode = code;
            haveType = true;
        } else if (text::EqualsNoCase(key, "Description")) {
            t.m_description = std::string(value);
        } else if (text::EqualsNoCase(key, "Pattern")) {
            t.m_pattern = std::string(value);
        } else if (text::EqualsNoCase(key, "Fields")) {
            t.m_fields.clear();
            std::string_view rest = value;
            // Fields splits on commas, trims each name and drops empty ones, so "Date, ,Type"
            // gives two names.
            while (!rest.empty() && t.m_fields.size() < kMaxTemplateFields) {
                const std::size_t comma = rest.find(',');
                const std::string_view f = Trim(rest.substr(0, comma));
                if (!f.empty()) t.m_fields.emplace_back(f);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        }
    }
    // A bar would break the dialog's filter apart.
    if (!haveType || t.m_description.empty() || t.m_pattern.empty() || t.m_description.find('|') != std::string::npos ||
        t.m_pattern.find('|') != std::string::npos)
        return false;
    // t is built apart and moved in only here, so a failed parse leaves out unchanged.
    out = std::move(t);
    return true;
}

std::string FormatTemplate(const CFileTypes& type) {
    std::string fields;
    // Names are joined with commas and no blanks, the form the Fields branch of ParseTemplate
    // splits again; every line ends in CRLF.
    for (const std::string& f : type.m_fields) fields += (fields.empty() ? "" : ",") + f;
    return "Type=" + std::to_string(type.m_typeCode) + "\r\nDescription=" + type.m_description +
           "\r\nPattern=" + type.m_pattern + "\r\nFields=" + fields + "\r\n";
}

int CAllTemplates::ReadTemplates(const std::string& folder, const std::string& extension, int) {
    types_.clear();
    unreadable_.clear();
    // An empty folder means TemplateFolder(); a given folder is taken as ANSI text and converted
    // to a native path.
    const std::string where = folder.empty() ? TemplateFolder() : text::ToNative(text::AnsiToUtf8(folder));
    const std::string ext = extension.empty() ? std::string(kTemplateExtension) : extension;
    std::vector<files::FindData> found = files::FindAll(text::JoinPath(where, "*." + ext), 0);
    // Sorting by name makes each template's index follow its file name, so 01Comma, 02Tab and
    // 03Archive come in that order.
    std::sort(found.begin(), found.end(),
              [](const files::FindData& a, const files::FindData& b) { return a.name < b.name; });
    for (const files::FindData& f : found) {
        // Once the list holds most_ templates, the remaining files are neither read nor listed as
        // unreadable.
        if (static_cast<int>(types_.size()) >= most_) break;
        const std::string path = text::JoinPath(where, f.name);
        std::string data;
        CFileTypes t;
        std::string why;
        // The first failing check gives the reason: the size bound (a size below zero included),
        // then reading, then parsing.
        if (f.size < 0 || static_cast<std::size_t>(f.size) > kMaxTemplateBytes)
            why = "it is larger than " + std::to_string(kMaxTemplateBytes) + " bytes.";
        else if (!files::ReadWholeFile(path, &data))
            why = files::ErrorText(files::GetLastError());
        else if (!ParseTemplate(data, text::Utf8ToAnsi(text::BaseNameOf(f.name)), t))
            why = "it is not a template.";
        if (why.empty())
            types_.push_back(std::move(t));
        else
            unreadable_.push_back({text::Utf8ToAnsi(path), why});
    }
    return GetCount();
}

const CFileTypes* CAllTemplates::GetFileType(int index, std::uint32_t* type) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    const CFileTypes& t = types_[static_cast<std::size_t>(index)];
    if (type) *type = t.m_typeCode;
    return &t;
}

int CAllTemplates::GetExtType(std::string_view extension, std::uint32_t* type) const {
    // One leading dot is dropped, so ".csv" and "csv" match alike; an empty extension matches
    // nothing.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty()) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        const CFileTypes& t = types_[static_cast<std::size_t>(i)];
        std::string_view p = t.m_pattern;
        // Only patterns of the form "*.ext" match, with ext compared without case; the first
        // matching template gives its index and type code.
        if (p.size() > 2 && p.substr(0, 2) == "*." && text::EqualsNoCase(p.substr(2), extension)) {
            if (type) *type = t.m_typeCode;
            return i;
        }
    }
    return -1;
}

std::string CAllTemplates::GetFilter() const {
    std::string filter;
    for (const CFileTypes& t : types_) filter += t.GetFilterText();
    // The closing bar follows the templates' own filter texts; with the three stock templates the
    // filter ends in "*.exa||".
    return filter + "|";
}

std::string TemplateFolder() { return text::JoinPath(root::DesktopFolder(), "Templates"); }

void SeedDefaults(const std::string& root) {
    const std::string folder = text::JoinPath(root, "suite", root::kDesktopFolderName, "Templates");
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder))
        throw std::runtime_error("cannot create " + folder);
    struct Seed {
        const char* file;
        std::uint32_t code;
        const char* description;
        const char* pattern;
    };
    static constexpr Seed kSeeds[] = {
        {"01Comma.TPE", kTypeCommaSeparated, "Comma Separated Values (*.csv)", "*.csv"},
        {"02Tab.TPE", kTypeTabSeparated, "Tab Separated Text (*.txt)", "*.txt"},
        {"03Archive.TPE", kTypeExpenseArchive, "Expense Archive (*.exa)", "*.exa"},
    };
    for (const Seed& s : kSeeds) {
        const std::string path = text::JoinPath(folder, s.file);
        // A file already present is kept whatever it holds, so seeding again overwrites nothing.
        if (files::Exists(path)) continue;
        CFileTypes t;
        t.m_typeCode = s.code;
        t.m_description = s.description;
        t.m_pattern = s.pattern;
        // The archive template is written with an empty Fields line; the two text types list all
        // eleven expense fields in order.
        if (s.code != kTypeExpenseArchive) t.m_fields = ExpenseFieldNames();
        if (!files::WriteWholeFile(path, FormatTemplate(t)))
            throw std::runtime_error("cannot write " + path + ": " + files::ErrorText(files::GetLastError()));
    }
}

}  // namespace orvo::transito
