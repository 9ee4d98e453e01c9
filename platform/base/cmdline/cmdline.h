// One way for every program to read its command line and to speak: the
// usage on standard output for -h/--help (exit 0); a wrong command line
// named on standard error with the usage lines and exit 2; every error on
// standard error as "program: file: reason"; and the exit codes the
// programs share (0 success, 1 a refusal or a finding, 2 a wrong command
// line or damage), which each program's usage states.
//
// A program describes its options once, as a table of names and what each
// takes, and Parse reads the arguments against it: "--name value" or
// "--name=value"; a one-value option given twice is refused, a list option
// keeps every value; "--" ends the options. A Program holds the name and
// the usage text and prints the messages; the caller decides when to make
// the data root, so nothing is made before the arguments are read. Run
// calls the body; Ctrl-C and SIGTERM end it as interrupt.h says.
//
// Pure apart from the writes to the standard streams. Not thread-safe with
// other writers of those streams.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/cmdline/interrupt.h"

namespace orvo::cmdline {

// A wrong command line; its text names the word that is wrong.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What an option takes after its name.
enum class Takes {
    Nothing,  // a flag
    One,      // one value; given a second time it is refused
    Each,     // one value each time it comes; every value is kept, in order
    Words,    // the words up to the next option (none or more); every
              // time it comes, its words are added
};

struct Option {
    std::string name;  // "--name" (or "-x")
    Takes takes = Takes::Nothing;
};

struct ParseRules {
    std::vector<Option> options;
    // Stop reading options after this many positional words: the words
    // after it are left whole in `rest` (a command's own arguments, read
    // against the command's table).
    std::size_t stopAfterWords = static_cast<std::size_t>(-1);
    // An unknown option and the words behind it, up to the next known
    // option, go to `rest` in order instead of being refused (the action
    // language a program hands on to its action driver).
    bool passUnknown = false;
};

class Args {
public:
    // Positional words, in order.
    const std::vector<std::string>& words() const { return words_; }
    // What was not read (see ParseRules).
    const std::vector<std::string>& rest() const { return rest_; }
    bool help() const { return help_; }

    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    // The value of a one-value option, or `fallback`.
    std::string Value(const std::string& name, const std::string& fallback = {}) const;
    // Every value of an option (empty when not given).
    const std::vector<std::string>& Values(const std::string& name) const;
    // The known options in the order given, each with its values: for a
    // program whose options are steps done in order.
    const std::vector<std::pair<std::string, std::vector<std::string>>>& Sequence() const { return sequence_; }

    // UsageError naming the first option given that `allowed` does not
    // hold, as "`option` is not an option of `context`" (a command's check
    // against a table shared by several commands).
    void OnlyThese(const std::vector<std::string>& allowed, const std::string& context) const;
    // UsageError "unexpected word W" when more than `count` words were given.
    void NoWordsAfter(std::size_t count) const;

private:
    friend Args Parse(const std::vector<std::string>& args, const ParseRules& rules);
    std::vector<std::string> words_, rest_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::pair<std::string, std::vector<std::string>>> sequence_;
    bool help_ = false;
};

// Reads `args` (without the program's own name). "-h" or "--help" in an
// option's place sets help() and ends the reading. Throws UsageError for an unknown option, a
// missing value, or a one-value option given twice.
Args Parse(const std::vector<std::string>& args, const ParseRules& rules);
std::vector<std::string> Arguments(int argc, char** argv);

// A whole number of `text` in [lo, hi]; nothing for anything else (signs,
// blanks or trailing characters included). Base 0 reads "0x" hexadecimal
// too.
std::optional<long long> Integer(std::string_view text, long long lo, long long hi, int base = 10);

// A program's voice.
class Program {
public:
    // `usage` is the whole --help text; its lines up to the first empty
    // line are the synopsis repeated under a usage error.
    Program(std::string name, std::string usage);

    const std::string& name() const { return name_; }
    const std::string& usage() const { return usage_; }

    // The usage on standard output; kExitOk.
    int Help() const;
    // "name: why", the synopsis and where to find the rest, on standard
    // error; kExitUsage.
    int UsageFailure(const std::string& why) const;
    // "name: reason" on standard error; `code`.
    int Fail(const std::string& reason, int code = kExitRefused) const;
    // "name: file: reason" on standard error; `code`.
    int FailFile(const std::string& file, const std::string& reason, int code = kExitRefused) const;
    // "name: text" on standard error, nothing returned.
    void Note(const std::string& text) const;

    // Calls `body` and turns what it throws into the program's messages: a
    // UsageError into UsageFailure, any other exception into Fail. SIGINT
    // and SIGTERM end the program as interrupt.h says; a body that deferred
    // one ends by it once it returns.
    template <typename Body>
    int Run(Body body) const {
        CatchInterrupts();
        int code;
        try {
            code = body();
        } catch (const UsageError& e) {
            code = UsageFailure(e.what());
        } catch (const std::exception& e) {
            code = Fail(e.what());
        }
        EndByCaughtInterrupt();
        return ExitCodeAfterInterrupt(code);
    }

private:
    std::string name_;
    std::string usage_;
};

}  // namespace orvo::cmdline
