/*
 * Reads a command line against an option table and writes a program's messages. Parse walks the
 * arguments once, sorting each into positional words, known options or rest. Known options are
 * kept both by name in values_ and in the order given in sequence_, and the Args accessors only
 * read what Parse stored. Integer parses numbers strictly, and Program writes help to standard
 * output and failures to standard error.
 */
#include "platform/base/cmdline/cmdline.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace orvo::cmdline {
namespace {

bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

// A word in an option's place: "--x", or "-x" for a one-letter name. A
// lone "-" (standard input by custom) and negative numbers are words.
bool LooksLikeOption(const std::string& a) {
    // A bare "--" is not option-like, so Parse handles it as the end marker; any "-" followed by a
    // non-digit counts, so "-q" and "-abc" do.
    if (a.size() < 2 || a[0] != '-') return false;
    if (a[1] == '-') return a.size() > 2;
    return !(a[1] >= '0' && a[1] <= '9');
}

const Option* Find(const ParseRules& rules, const std::string& name) {
    for (const Option& o : rules.options)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

std::string Args::Value(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    // The last value given; a flag, or a Words option given no words, has an empty list and yields
    // fallback.
    return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

const std::vector<std::string>& Args::Values(const std::string& name) const {
    static const std::vector<std::string> kNone;
    auto it = values_.find(name);
    return it == values_.end() ? kNone : it->second;
}

void Args::OnlyThese(const std::vector<std::string>& allowed, const std::string& context) const {
    // Walks sequence_, so the first stray option in command-line order is named; options passed on
    // to rest are never checked.
    for (const auto& [name, values] : sequence_)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw UsageError(name + " is not an option of " + context);
}

void Args::NoWordsAfter(std::size_t count) const {
    if (words_.size() > count) throw UsageError("unexpected word " + words_[count]);
}

Args Parse(const std::vector<std::string>& args, const ParseRules& rules) {
    Args a;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Checked before each argument, so once the word limit is reached, the current argument
        // and everything after it go to rest untouched, even "--" and "--help".
        if (a.words_.size() >= rules.stopAfterWords) {
            a.rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (optionsEnded || !LooksLikeOption(arg)) {
            if (arg == "--" && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            a.words_.push_back(arg);
            continue;
        }
        if (IsHelp(arg)) {
            a.help_ = true;  // whatever else the line holds
            return a;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Option* o = Find(rules, name);
        if (!o) {
            if (!rules.passUnknown) throw UsageError("unknown option " + name);
            a.rest_.push_back(arg);
            // The unknown option's followers go to rest up to one whose part before '=' names a
            // known option, or a help flag, which the next iteration then reads: "--fill 1000=box
            // --host H" sends the first two to rest.
            while (i + 1 < args.size() && !Find(rules, args[i + 1].substr(0, args[i + 1].find('='))) &&
                   !IsHelp(args[i + 1]))
                a.rest_.push_back(args[++i]);
            continue;
        }
        std::vector<std::string> values;
        if (o->takes == Takes::Nothing) {
            if (eq != std::string::npos) throw UsageError(name + " takes no value");
        } else if (eq != std::string::npos) {
            values.push_back(arg.substr(eq + 1));
        } else if (o->takes == Takes::Words) {
            // A "--" stops the list without being consumed, so the next iteration ends the
            // options; "-1" and "-" are taken as words.
            while (i + 1 < args.size() && !LooksLikeOption(args[i + 1]) && args[i + 1] != "--")
                values.push_back(args[++i]);
        } else {
            // The explicit "--" test is needed because LooksLikeOption("--") is false.
            if (i + 1 >= args.size() || LooksLikeOption(args[i + 1]) || args[i + 1] == "--")
                throw UsageError(name + " needs a value");
            values.push_back(args[++i]);
        }
        // operator[] creates the entry even when values is empty, which is what makes Has true for
        // a flag.
        auto& kept = a.values_[name];
        // A One option always stores exactly one value, so any earlier entry means a repeat;
        // "--to=bob --to fred" is refused too.
        if (!kept.empty() && o->takes == Takes::One) throw UsageError(name + " is given twice");
        kept.insert(kept.end(), values.begin(), values.end());
        a.sequence_.emplace_back(name, std::move(values));
    }
    return a;
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<long long> Integer(std::string_view text, long long lo, long long hi, int base) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (base == 0) {
        base = 10;
        // size > 2 keeps a bare "0x" in base 10, where from_chars stops at 'x' and the text is
        // refused. Base 0 has no octal, so "017" is 17.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
    }
    // Refuses a second sign or a plus, so "--5" and "+5" fail.
    if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr unsigned long long kLimit = 1ull << 63;
    // A negative magnitude may reach 2^63, one past the positive limit; negating it in unsigned
    // arithmetic then gives the smallest long long without signed overflow.
    if (magnitude > (negative ? kLimit : kLimit - 1)) return std::nullopt;
    const long long v = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

Program::Program(std::string name, std::string usage) : name_(std::move(name)), usage_(std::move(usage)) {
    if (!usage_.empty() && usage_.back() != '\n') usage_ += '\n';
}

int Program::Help() const {
    std::fputs(usage_.c_str(), stdout);
    std::fflush(stdout);
    return kExitOk;
}

int Program::UsageFailure(const std::string& why) const {
    const std::size_t blank = usage_.find("\n\n");
    // The synopsis keeps the newline before the first blank line; with no blank line, the whole
    // usage is repeated.
    const std::string synopsis = blank == std::string::npos ? usage_ : usage_.substr(0, blank + 1);
    std::fprintf(stderr, "%s: %s\n%s(%s --help tells more)\n", name_.c_str(), why.c_str(), synopsis.c_str(),
                 name_.c_str());
    return kExitUsage;
}

int Program::Fail(const std::string& reason, int code) const {
    Note(reason);
    return code;
}

int Program::FailFile(const std::string& file, const std::string& reason, int code) const {
    Note(file + ": " + reason);
    return code;
}

void Program::Note(const std::string& text) const {
    std::fflush(stdout);  // what came before stays before it on a shared terminal
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
}

}  // namespace orvo::cmdline
