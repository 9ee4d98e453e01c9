// The script language orvo-desktop runs on a module's published automation
// object: one statement a line,
//
//   NAME = EXPR          keeps the value of EXPR under NAME
//   EXPR.MEMBER = VALUE  sets a property (VALUE: a literal or an EXPR)
//   EXPR                 prints the value
//
// where EXPR is Pim (the published object), a kept NAME, or EXPR.MEMBER
// with arguments in brackets: numbers (-12, 2500.125, 1e3) and "texts"
// ("" inside a text is one quote). Names and members ignore case; members
// go through GetIDsOfNames. An empty line or one starting with ' does
// nothing.
//
// Every statement prints "N: VALUE" (N the line number; numbers with up to
// 15 significant digits, texts as they are, objects as "(object)", nothing
// as "(empty)"; out parameters follow as NAME=VALUE) or "N: error
// 0xXXXXXXXX DESCRIPTION". A line that cannot be read stops the script.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/com/automation.h"

namespace orvo::desktop {

struct ScriptLiteral {
    bool isText = false;
    std::string text;  // UTF-8
    double number = 0;
    bool integer = false;
};

struct ScriptStep {
    std::string member;
    bool call = false;  // written with brackets
    std::vector<ScriptLiteral> args;
};

// A head (Pim or a kept name) and the members read after it.
struct ScriptChain {
    std::string head;
    std::vector<ScriptStep> steps;
};

struct ScriptValue {
    bool literal = false;
    ScriptLiteral value;
    ScriptChain chain;
};

struct ScriptLine {
    enum class Kind { Nothing, Eval, Keep, Put };
    Kind kind = Kind::Nothing;
    std::string name;    // Keep
    ScriptChain target;  // Eval, Put (its last step is the property)
    ScriptValue value;   // Keep, Put
};

// Reads one line; false with `why` when it cannot.
bool ParseScriptLine(std::string_view text, ScriptLine& line, std::string& why);

class ScriptRunner {
public:
    // `root` is what Pim names (a reference is kept).
    ScriptRunner(com::IDispatch* root, std::ostream& out);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs line `number`; false with `why` when it cannot be read (nothing
    // printed then).
    bool Run(int number, std::string_view text, std::string& why);

private:
    struct Failure;
    com::HRESULT Evaluate(const ScriptChain& chain, std::size_t steps, com::VARIANT* out, std::string& outParams,
                          std::string& description);
    com::HRESULT Call(com::IDispatch* object, const ScriptStep& step, std::uint16_t flags, const ScriptValue* put,
                      com::VARIANT* out, std::string& outParams, std::string& description);
    bool Known(const ScriptChain& chain, std::string& why) const;

    com::ComPtr<com::IDispatch> root_;
    std::ostream& out_;
    std::map<std::string, com::VARIANT> kept_;  // by lower-case name
};

// The printed form of a value.
std::string ScriptValueText(const com::VARIANT& v);

}  // namespace orvo::desktop
