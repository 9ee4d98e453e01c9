// Our simple messaging header against the published one as mingw-w64 ships
// it (read as text, never compiled in): descriptor fields in order, flag and
// error values, and the entry points' parameter counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/standins/mapi/simple_mapi.h"

namespace orvo::smapi {
namespace {

// Checks the simple messaging header against the published mingw-w64 mapi.h, which is only read as
// text and searched with regular expressions. SimpleHeaderText loads a header. FieldsOf reduces a
// structure body to its field names, and PublishedFields and OurFields find that body in each
// header's own style of declaration. PublishedValues builds a name-to-number map from the
// published defines, following aliases. Arity counts a function pointer type's parameters so our
// typedefs can be compared with the published prototypes.
const char* const kPublished = "/usr/share/mingw-w64/include/mapi.h";

// Returns the whole file, or an empty string after a non-fatal failure, so the caller's own check
// reports the missing header by its path.
std::string SimpleHeaderText(const std::string& path) {
    std::string text;
    EXPECT_TRUE(files::ReadWholeFile(path, &text)) << path;
    return text;
}

// Field names, in order, of a brace-enclosed body: the last identifier of
// each declaration, comments dropped.
std::vector<std::string> FieldsOf(std::string body) {
    // Comments are removed first so that a semicolon or a trailing word inside a comment is not
    // taken for a declaration.
    body = std::regex_replace(body, std::regex(R"(//[^\n]*)"), "");
    body = std::regex_replace(body, std::regex(R"(/\*[\s\S]*?\*/)"), "");
    std::vector<std::string> names;
    std::size_t start = 0;
    // Each declaration runs from just past the previous semicolon up to the next one; any text
    // after the last semicolon is ignored.
    for (std::size_t semi = body.find(';'); semi != std::string::npos; semi = body.find(';', start)) {
        std::smatch m;
        const std::string decl = body.substr(start, semi - start);
        // The name is the identifier that ends the declaration, so "ULONG ulReserved" gives
        // ulReserved; a declaration ending in anything else, such as "]" or ")", adds no name.
        if (std::regex_search(decl, m, std::regex(R"(([A-Za-z_]\w*)\s*$)"))) names.push_back(m[1]);
        start = semi + 1;
    }
    return names;
}

// The published structure: "typedef struct [tag] { ... } Name".
std::vector<std::string> PublishedFields(const std::string& header, const std::string& name) {
    std::smatch m;
    // The body is taken up to the first closing brace, so it must hold no nested braces. The word
    // boundary after the name keeps MapiMessage from matching a longer name such as MapiMessageW.
    const std::regex re(R"(typedef\s+struct\s*\w*\s*\{([^}]*)\}\s*)" + name + R"(\b)");
    // A structure that is not found gives an empty list, which the test reports as a failure.
    if (!std::regex_search(header, m, re)) return {};
    return FieldsOf(m[1]);
}

// Ours: "struct Name { ... };".
std::vector<std::string> OurFields(const std::string& header, const std::string& name) {
    std::smatch m;
    // Our structure must be written as a plain "struct Name { ... };" definition; any other form
    // gives an empty list, which cannot equal the published fields.
    if (!std::regex_search(header, m, std::regex(R"(struct\s+)" + name + R"(\s*\{([^}]*)\};)"))) return {};
    return FieldsOf(m[1]);
}

// "#define NAME value" of the published header, aliases followed.
std::map<std::string, long long> PublishedValues(const std::string& header) {
    std::map<std::string, std::string> raw;
    // Captures the first word after the name, optionally inside one parenthesis. So "#define A
    // (0x10)" gives A -> 0x10, and "#define B A" gives B -> A. A value opening with "((" is
    // skipped, and a name defined twice keeps its last value.
    const std::regex re(R"(#define\s+(\w+)\s+\(?\s*([\w]+)\s*\)?)");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), re); it != std::sregex_iterator(); ++it)
        raw[(*it)[1]] = (*it)[2];
    std::map<std::string, long long> values;
    for (const auto& [name, text] : raw) {
        std::string v = text;
        // A value that is itself a defined name is followed up to four times, so a chain of
        // aliases reaches the number at its end. A name still unresolved after that fails the
        // parse below and is left out.
        for (int hops = 0; hops < 4 && raw.count(v); ++hops) v = raw[v];
        try {
            std::size_t used = 0;
            // Base 0 reads 0x-prefixed hex, leading-zero octal and decimal; used tells how many
            // characters formed the number.
            const long long n = std::stoll(v, &used, 0);
            const auto numberPart = [](char c) {
                return text::HexDigit(c) >= 0 || std::string_view("xXuUlL").find(c) != std::string_view::npos;
            };
            // For example, "0x10UL" parses as 16 with used at 4. The second test accepts it
            // because each character is a hex digit or one of the suffix letters x, u and l.
            if (used == v.size() || std::all_of(v.begin(), v.end(), numberPart)) values[name] = n;
        } catch (const std::exception&) {
        }
    }
    return values;
}

// Counts a function pointer type's parameters at compile time from the deduced pack; the pointer's
// value is never read, so a null pointer works.
template <typename R, typename... A>
constexpr std::size_t Arity(R (*)(A...)) {
    return sizeof...(A);
}

// Each descriptor must list the same field names, in the same order, as the published typedef. A
// missing published header is reported together with the package that provides it.
TEST(SimpleMapiHeader, DescriptorsMatchThePublishedFieldOrder) {
    const std::string published = SimpleHeaderText(kPublished);
    ASSERT_FALSE(published.empty()) << kPublished << " (package mingw-w64-common)";
    const std::string ours = SimpleHeaderText(SIMPLE_MAPI_HEADER);
    for (const char* name : {"MapiFileDesc", "MapiRecipDesc", "MapiMessage"}) {
        const std::vector<std::string> want = PublishedFields(published, name);
        EXPECT_FALSE(want.empty()) << name;
        EXPECT_EQ(want, OurFields(ours, name)) << name;
    }
    // Offsets follow the declared order with the published widths.
    EXPECT_EQ(4u, sizeof(ULONG));
    // With the names in the same order and ULONG and LHANDLE at the published widths, the layouts
    // line up; the two offset checks confirm that declaration order reaches the layout.
    EXPECT_EQ(sizeof(void*), sizeof(LHANDLE));
    EXPECT_LT(offsetof(MapiMessage, flFlags), offsetof(MapiMessage, lpOriginator));
    EXPECT_LT(offsetof(MapiRecipDesc, ulEIDSize), offsetof(MapiRecipDesc, lpEntryID));
}

// Every flag and error code listed here must exist among the published defines with the same
// number; published names missing from this list are not checked.
TEST(SimpleMapiHeader, FlagsAndErrorsMatchThePublishedValues) {
    const std::map<std::string, long long> published = PublishedValues(SimpleHeaderText(kPublished));
// V pairs a macro's spelling with its value, so the map keys match the published define names.
#define V(n) \
    { #n, static_cast < long long>(n) }
    const std::map<std::string, long long> ours = {
        V(MAPI_ORIG),
        V(MAPI_TO),
        V(MAPI_CC),
        V(MAPI_BCC),
        V(MAPI_OLE),
        V(MAPI_OLE_STATIC),
        V(MAPI_UNREAD),
        V(MAPI_RECEIPT_REQUESTED),
        V(MAPI_SENT),
        V(MAPI_LOGON_UI),
        V(MAPI_PASSWORD_UI),
        V(MAPI_NEW_SESSION),
        V(MAPI_FORCE_DOWNLOAD),
        V(MAPI_EXTENDED),
        V(MAPI_DIALOG),
        V(MAPI_UNREAD_ONLY),
        V(MAPI_GUARANTEE_FIFO),
        V(MAPI_LONG_MSGID),
        V(MAPI_PEEK),
        V(MAPI_SUPPRESS_ATTACH),
        V(MAPI_ENVELOPE_ONLY),
        V(MAPI_BODY_AS_FILE),
        V(MAPI_AB_NOMODIFY),
        V(SUCCESS_SUCCESS),
        V(MAPI_USER_ABORT),
        V(MAPI_E_USER_ABORT),
        V(MAPI_E_FAILURE),
        V(MAPI_E_LOGON_FAILURE),
        V(MAPI_E_LOGIN_FAILURE),
        V(MAPI_E_DISK_FULL),
        V(MAPI_E_INSUFFICIENT_MEMORY),
        V(MAPI_E_ACCESS_DENIED),
        V(MAPI_E_TOO_MANY_SESSIONS),
        V(MAPI_E_TOO_MANY_FILES),
        V(MAPI_E_TOO_MANY_RECIPIENTS),
        V(MAPI_E_ATTACHMENT_NOT_FOUND),
        V(MAPI_E_ATTACHMENT_OPEN_FAILURE),
        V(MAPI_E_ATTACHMENT_WRITE_FAILURE),
        V(MAPI_E_UNKNOWN_RECIPIENT),
        V(MAPI_E_BAD_RECIPTYPE),
        V(MAPI_E_NO_MESSAGES),
        V(MAPI_E_INVALID_MESSAGE),
        V(MAPI_E_TEXT_TOO_LARGE),
        V(MAPI_E_INVALID_SESSION),
        V(MAPI_E_TYPE_NOT_SUPPORTED),
        V(MAPI_E_AMBIGUOUS_RECIPIENT),
        V(MAPI_E_AMBIG_RECIP),
        V(MAPI_E_MESSAGE_IN_USE),
        V(MAPI_E_NETWORK_FAILURE),
        V(MAPI_E_INVALID_EDITFIELDS),
        V(MAPI_E_INVALID_RECIPS),
        V(MAPI_E_NOT_SUPPORTED),
    };
#undef V
    // A name missing from the published map ends the test at once; a wrong value is reported and
    // the loop goes on.
    for (const auto& [name, value] : ours) {
        auto it = published.find(name);
        ASSERT_NE(published.end(), it) << name << " is not published";
        EXPECT_EQ(it->second, value) << name;
    }
}

// Each entry point typedef must take as many parameters as the published pointer typedef of the
// same name, with or without the LP prefix.
TEST(SimpleMapiHeader, EntryPointsTakeThePublishedParameters) {
    const std::string published = SimpleHeaderText(kPublished);
    const std::map<std::string, std::size_t> ours = {
        {"MAPILOGON", Arity(LPMAPILOGON{})},
        {"MAPILOGOFF", Arity(LPMAPILOGOFF{})},
        {"MAPISENDMAIL", Arity(LPMAPISENDMAIL{})},
        {"MAPIFINDNEXT", Arity(LPMAPIFINDNEXT{})},
        {"MAPIREADMAIL", Arity(LPMAPIREADMAIL{})},
        {"MAPISAVEMAIL", Arity(LPMAPISAVEMAIL{})},
        {"MAPIDELETEMAIL", Arity(LPMAPIDELETEMAIL{})},
        {"MAPIFREEBUFFER", Arity(LPMAPIFREEBUFFER{})},
        {"MAPIRESOLVENAME", Arity(LPMAPIRESOLVENAME{})},
    };
    for (const auto& [name, arity] : ours) {
        std::smatch m;
        // Matches "NAME)(" or "LPNAME)(" and captures the parameter list up to the first closing
        // parenthesis.
        ASSERT_TRUE(std::regex_search(published, m, std::regex(R"(\b(?:LP)?)" + name + R"(\s*\)\s*\(([^)]*)\))")))
            << name;
        const std::string list = m[1];
        // A blank list counts as zero parameters; otherwise the count is commas plus one, so
        // "LHANDLE a, ULONG b" gives 2.
        const std::size_t published_arity =
            list.find_first_not_of(" \t\n") == std::string::npos
                ? 0
                : static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
        EXPECT_EQ(published_arity, arity) << name << ": " << list;
    }
}

}  // namespace
}  // namespace orvo::smapi
