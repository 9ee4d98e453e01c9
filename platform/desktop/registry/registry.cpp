/*
 * Holds each hive in memory as a list of keys parsed from a line-based state file and serialised
 * back to it. Every public call goes through WithHive, which takes the folder's lock, reads and
 * parses the file, and runs a callback on the parsed HiveData. For a change, WithHive writes the
 * file back only when the serialised bytes differ from what was read. Keys are found by a linear,
 * case-insensitive scan of their joined paths, so callers first normalise a key by splitting it
 * into levels and joining them again. Batch records operations and replays them in order inside
 * one WithHive call, so they share one lock and one write.
 */
#include "platform/desktop/registry/registry.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"

namespace orvo::registry {
namespace {

using root::EscapeText;
using root::UnescapeText;

// Serialise writes this as the first line, and Parse hands it to SplitStateLines.
const char* kMagic = "ORVO-REGISTRY 1";

// One named value. isDword tells whether str or dword holds it, and every setter clears the field
// that is not in use.
struct Value {
    std::string name;
    bool isDword = false;
    std::string str;
    std::uint32_t dword = 0;
};

struct Key {
    std::string path;  // levels joined with "\", in the spelling first created
    std::vector<Value> values;
};

// A hive in memory. The root key ("") always exists; every other key's
// parent is present too.
struct HiveData {
    // The root key, with an empty path, is always first. No erase ever removes the empty path, and
    // erase_if keeps order, so Create and Parse can start from keys.front().
    std::vector<Key> keys{Key{}};

    // The path must already be normalised (Join of Levels): a stored A\B does not match A\\B.
    Key* Find(const std::string& path) {
        for (auto& k : keys)
            if (text::EqualsNoCase(k.path, path)) return &k;
        return nullptr;
    }

    // Creates every missing level; returns the key.
    Key& Create(const std::vector<std::string>& levels) {
        // Starts at the root, so an empty level list returns the root key itself.
        Key* at = &keys.front();
        std::string spelled;
        for (const auto& level : levels) {
            // Each level is joined onto the spelling the existing parent already has. With a
            // stored "A", the levels {"a", "B"} look up and create "A\B", so the first spelling is
            // kept.
            std::string wanted = JoinKey(spelled, level);
            Key* k = Find(wanted);
            if (!k) {
                // push_back may reallocate keys, which invalidates earlier pointers into it. Only
                // k and at are used afterwards, and both point to the new element.
                keys.push_back(Key{wanted, {}});
                k = &keys.back();
            }
            spelled = k->path;
            at = k;
        }
        return *at;
    }
};

std::vector<std::string> Levels(const std::string& key) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : key) {
        if (c == '\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Together with Levels, this maps every spelling of a key's separators onto one form that Find can
// compare.
std::string Join(const std::vector<std::string>& levels) {
    std::string out;
    for (const auto& l : levels) out = JoinKey(out, l);
    return out;
}

// Declared here because Parse uses it to reject duplicate value names.
Value* FindValue(Key& k, const std::string& name);

// Resets hive, then reads the records in order. A K line makes its key current, and the S and D
// lines after it attach to that key, so values before any K line go to the root. An unknown
// record, a wrong field count or a bad escape rejects the whole file.
bool Parse(const std::string& data, HiveData& hive) {
    hive = HiveData{};
    Key* current = &hive.keys.front();
    std::vector<std::string> lines;
    if (!root::SplitStateLines(data, kMagic, &lines)) return false;
    for (const auto& line : lines) {
        auto f = root::SplitFields(line);
        if (f[0] == "K" && f.size() == 2) {
            std::string path;
            if (!UnescapeText(f[1], path)) return false;
            auto levels = Levels(path);
            // A key listed twice is damage: which of its value lists holds
            // cannot be told.
            if (!levels.empty() && hive.Find(Join(levels))) return false;
            // Keys are listed parents first, but a missing parent is restored
            // rather than losing the key.
            current = &hive.Create(levels);
        } else if (f[0] == "S" && f.size() == 3) {
            Value v;
            if (!UnescapeText(f[1], v.name) || !UnescapeText(f[2], v.str)) return false;
            // A value listed twice in a key is damage, as a key listed twice.
            if (FindValue(*current, v.name)) return false;
            current->values.push_back(std::move(v));
        } else if (f[0] == "D" && f.size() == 3) {
            Value v;
            v.isDword = true;
            if (!UnescapeText(f[1], v.name)) return false;
            const std::string& n = f[2];
            // The three checks reject digits that overflow 32 bits, trailing text such as 12x, and
            // an empty field. from_chars into an unsigned type also accepts no sign.
            auto r = std::from_chars(n.data(), n.data() + n.size(), v.dword);
            if (r.ec != std::errc() || r.ptr != n.data() + n.size() || n.empty()) return false;
            if (FindValue(*current, v.name)) return false;
            current->values.push_back(std::move(v));
        } else {
            return false;
        }
    }
    return true;
}

// Keys come out in stored order, each followed by its values. WithHive compares these bytes with
// the file's to decide whether to write.
std::string Serialise(const HiveData& hive) {
    std::string out = std::string(kMagic) + "\n";
    for (const auto& k : hive.keys) {
        out += "K " + EscapeText(k.path) + "\n";
        for (const auto& v : k.values) {
            if (v.isDword)
                out += "D " + EscapeText(v.name) + " " + std::to_string(v.dword) + "\n";
            else
                out += "S " + EscapeText(v.name) + " " + EscapeText(v.str) + "\n";
        }
    }
    return out;
}

// Any hive other than CurrentUser maps to the machine file.
const char* HiveName(Hive hive) { return hive == Hive::CurrentUser ? "user" : "machine"; }

// Why a hive could not be reached, for a Lookup: the file and the system's
// reason, with its code.
struct Unreached {
    std::string why;
    std::uint32_t error = 0;
};

// The last error is read first and kept. It is then named in the text and returned as the code.
Unreached Unreadable(const std::string& what, const std::string& path, const char* how) {
    const std::uint32_t error = files::GetLastError();
    return {what + " " + path + " cannot be " + how + ": " + files::ErrorText(error), error};
}

// Runs `fn` on the hive under its lock. For a change, `fn` returns whether
// it may go on, and the hive is written back only when its bytes differ
// from the file's. Any failure (no root, a lock, an unreadable or damaged
// hive file) gives false and leaves the file as it was; `unreached`, when
// given, then says why the hive could not be read. Only a hive file that
// is not there is an empty hive.
template <typename Fn>
bool WithHive(Hive which, bool write, Fn&& fn, Unreached* unreached = nullptr) {
    // A local target lets every failure path assign to out, whether or not the caller asked for
    // the reason.
    Unreached ignored;
    Unreached& out = unreached ? *unreached : ignored;
    try {
        std::string folder = root::Sub("registry");
        std::string file = text::JoinPath(folder, std::string(HiveName(which)) + ".reg");
        const std::string lockFile = root::StateLockFile(folder);
        // The lock is shared for reads and exclusive for changes. It is held across the read, the
        // callback and the write-back.
        files::StateLock lock(lockFile, write);
        if (!lock.ok()) {
            out = Unreadable("the registry's lock", lockFile, "opened");
            return false;
        }
        std::string data;
        // A missing file is not a failure: found stays false, and fn sees a hive that holds only
        // the root.
        bool found = files::ReadWholeFile(file, &data);
        if (!found && !files::IsNotFound(files::GetLastError())) {
            out = Unreadable("the registry hive", file, "read");
            return false;
        }
        HiveData hive;
        // A damaged file is reported and fails the call before fn runs, so a change can never
        // replace it.
        if (found && !Parse(data, hive)) {
            report::Report("registry: damaged hive file " + file + " left untouched");
            out = {"the registry hive " + file + " is damaged", files::kErrorFileCorrupt};
            return false;
        }
        // A callback's false ends the call without writing. DeleteKey and DeleteValue use this to
        // report that nothing was there.
        if (!fn(hive)) return false;
        // Reads end here, so a read never touches the file.
        if (!write) return true;
        std::string changed = Serialise(hive);
        // A change to what the hive already holds (a value set again, a
        // registration repeated) leaves the file alone: no replacement,
        // no flush.
        if (found && changed == data) return true;
        // The current user's hive is that user's alone, as on the desktop.
        return files::WriteWholeFile(file, changed, which == Hive::CurrentUser ? 0600 : 0);
    } catch (const std::exception& e) {
        // Any std::exception thrown inside becomes a false result with the path-not-found code.
        out = {std::string("the registry cannot be reached: ") + e.what(), files::kErrorPathNotFound};
        return false;
    }
}

// Returns the first case-insensitive match. Parse and the setters keep names unique within a key,
// so it is the only match.
Value* FindValue(Key& k, const std::string& name) {
    for (auto& v : k.values)
        if (text::EqualsNoCase(v.name, name)) return &v;
    return nullptr;
}

bool IsBelow(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           text::EqualsNoCase(std::string_view(path).substr(0, parent.size()), parent);
}

// Creates the key, and a string value named name when missing, then lets set overwrite both type
// and content. A new value takes the name's spelling as passed; an existing one keeps its own.
template <typename Setter>
bool SetValue(Hive which, const std::string& key, const std::string& name, Setter&& set) {
    auto levels = Levels(key);
    return WithHive(which, true, [&](HiveData& hive) {
        Key& k = hive.Create(levels);
        Value* v = FindValue(k, name);
        if (!v) {
            k.values.push_back(Value{name, false, {}, 0});
            v = &k.values.back();
        }
        set(*v);
        return true;
    });
}

}  // namespace

// An empty parent yields child alone, so joining onto the root adds no leading backslash.
std::string JoinKey(std::string_view parent, std::string_view child) {
    std::string key(parent);
    if (!key.empty()) key += '\\';
    key += child;
    return key;
}

// A hive that cannot be reached reads as missing, because found stays false. The root, "", exists
// in every readable hive.
bool KeyExists(Hive hive, const std::string& key) {
    std::string path = Join(Levels(key));
    bool found = false;
    WithHive(hive, false, [&](HiveData& h) {
        found = h.Find(path) != nullptr;
        return true;
    });
    return found;
}

// Checks under a shared lock first, so a key that already exists costs no exclusive lock. If
// another process creates the key between the two calls, Create simply finds it, and the unchanged
// bytes skip the write.
bool CreateKey(Hive hive, const std::string& key) {
    auto levels = Levels(key);
    std::string path = Join(levels);
    bool existed = false;
    if (!WithHive(hive, false, [&](HiveData& h) {
            existed = h.Find(path) != nullptr;
            return true;
        }))
        return false;
    if (existed) return true;
    return WithHive(hive, true, [&](HiveData& h) {
        h.Create(levels);
        return true;
    });
}

bool DeleteKey(Hive hive, const std::string& key) {
    std::string path = Join(Levels(key));
    if (path.empty()) return false;  // the hive's root stays
    return WithHive(hive, true, [&](HiveData& h) {
        // A missing key gives false, and nothing is written.
        if (!h.Find(path)) return false;
        // Removes the key and everything below it in one pass over keys.
        std::erase_if(h.keys, [&](const Key& k) { return text::EqualsNoCase(k.path, path) || IsBelow(k.path, path); });
        return true;
    });
}

// Direct children only: the rest of the path after the parent must hold no further backslash. An
// unreadable hive gives an empty list.
std::vector<std::string> SubKeys(Hive hive, const std::string& key) {
    std::string path = Join(Levels(key));
    std::vector<std::string> out;
    WithHive(hive, false, [&](HiveData& h) {
        for (const auto& k : h.keys) {
            if (k.path.empty()) continue;
            std::string rest;
            // For the root, a key's whole path is its rest, so only one-level keys qualify.
            if (path.empty())
                rest = k.path;
            else if (IsBelow(k.path, path))
                rest = k.path.substr(path.size() + 1);
            else
                continue;
            if (rest.find('\\') == std::string::npos) out.push_back(rest);
        }
        return true;
    });
    std::sort(out.begin(), out.end(),
              [](const std::string& a, const std::string& b) { return text::CompareNoCase(a, b) < 0; });
    return out;
}

// Names come out in stored order, which is file order followed by order of creation. A missing key
// or an unreachable hive gives an empty list.
std::vector<std::string> ValueNames(Hive hive, const std::string& key) {
    std::string path = Join(Levels(key));
    std::vector<std::string> out;
    WithHive(hive, false, [&](HiveData& h) {
        if (Key* k = h.Find(path))
            for (const auto& v : k->values) out.push_back(v.name);
        return true;
    });
    return out;
}

// value is set only for a string value; a dword of that name reads as absent. The callback never
// returns false, so failure is filled only when the hive could not be reached.
Lookup<std::string> LookupString(Hive hive, const std::string& key, const std::string& name) {
    std::string path = Join(Levels(key));
    Lookup<std::string> out;
    Unreached unreached;
    if (!WithHive(
            hive, false,
            [&](HiveData& h) {
                if (Key* k = h.Find(path))
                    if (Value* v = FindValue(*k, name); v && !v->isDword) out.value = v->str;
                return true;
            },
            &unreached)) {
        out.failure = unreached.why;
        out.error = unreached.error;
    }
    return out;
}

// Mirror of LookupString: a string value of that name reads as absent.
Lookup<std::uint32_t> LookupDword(Hive hive, const std::string& key, const std::string& name) {
    std::string path = Join(Levels(key));
    Lookup<std::uint32_t> out;
    Unreached unreached;
    if (!WithHive(
            hive, false,
            [&](HiveData& h) {
                if (Key* k = h.Find(path))
                    if (Value* v = FindValue(*k, name); v && v->isDword) out.value = v->dword;
                return true;
            },
            &unreached)) {
        out.failure = unreached.why;
        out.error = unreached.error;
    }
    return out;
}

// Drops failure and error, so an unreadable hive looks the same as a missing value.
std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name) {
    return LookupString(hive, key, name).value;
}

std::optional<std::uint32_t> GetDword(Hive hive, const std::string& key, const std::string& name) {
    return LookupDword(hive, key, name).value;
}

bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    return SetValue(hive, key, name, [&](Value& v) {
        v.isDword = false;
        v.str = value;
        v.dword = 0;
    });
}

bool SetDword(Hive hive, const std::string& key, const std::string& name, std::uint32_t value) {
    return SetValue(hive, key, name, [&](Value& v) {
        v.isDword = true;
        v.str.clear();
        v.dword = value;
    });
}

// The callback returns whether anything was erased. A missing key or value therefore gives false
// and no write.
bool DeleteValue(Hive hive, const std::string& key, const std::string& name) {
    std::string path = Join(Levels(key));
    return WithHive(hive, true, [&](HiveData& h) {
        Key* k = h.Find(path);
        if (!k) return false;
        auto before = k->values.size();
        std::erase_if(k->values, [&](const Value& v) { return text::EqualsNoCase(v.name, name); });
        return k->values.size() != before;
    });
}

// Parents come before children because Create appends each missing level after its parent, and
// erasures keep order.
std::vector<TreeKey> ReadTree(Hive hive, const std::string& key) {
    std::string path = Join(Levels(key));
    std::vector<TreeKey> out;
    WithHive(hive, false, [&](HiveData& h) {
        Key* top = h.Find(path);
        if (!top) return true;
        // Keys are kept parents first (a key is created after its parent).
        for (const auto& k : h.keys) {
            std::string rest;
            // The top key is matched by address and gets the path "". When the top is the root,
            // this branch catches it before the empty-path branch.
            if (&k == top) {
                rest.clear();
            } else if (path.empty()) {
                rest = k.path;
            } else if (IsBelow(k.path, path)) {
                rest = k.path.substr(path.size() + 1);
            } else {
                continue;
            }
            TreeKey t{rest, {}};
            for (const auto& v : k.values) t.values.push_back(TreeValue{v.name, v.isDword, v.str, v.dword});
            out.push_back(std::move(t));
        }
        return true;
    });
    return out;
}

// ---- batches -------------------------------------------------------------------------

Batch& Batch::CreateKey(const std::string& key) {
    // Each builder only records the operation; nothing is read or checked until Commit.
    ops_.push_back({Kind::CreateKey, key, {}, {}, 0});
    return *this;
}

Batch& Batch::SetString(const std::string& key, const std::string& name, const std::string& value) {
    ops_.push_back({Kind::SetString, key, name, value, 0});
    return *this;
}

Batch& Batch::SetDword(const std::string& key, const std::string& name, std::uint32_t value) {
    ops_.push_back({Kind::SetDword, key, name, {}, value});
    return *this;
}

Batch& Batch::DeleteKey(const std::string& key) {
    ops_.push_back({Kind::DeleteKey, key, {}, {}, 0});
    return *this;
}

Batch& Batch::DeleteValue(const std::string& key, const std::string& name) {
    ops_.push_back({Kind::DeleteValue, key, name, {}, 0});
    return *this;
}

Batch& Batch::PruneKey(const std::string& key) {
    ops_.push_back({Kind::PruneKey, key, {}, {}, 0});
    return *this;
}

// reached tells a hive that could not be read apart from a callback that changed nothing. invalid
// marks a DeleteKey of the root.
bool Batch::Commit() {
    bool reached = false, changed = false, invalid = false;
    // Returns whether anything was erased, so a missing branch leaves changed as it was.
    auto removeBranch = [](HiveData& h, const std::string& path) {
        auto before = h.keys.size();
        std::erase_if(h.keys, [&](const Key& k) { return text::EqualsNoCase(k.path, path) || IsBelow(k.path, path); });
        return h.keys.size() != before;
    };
    // All ops act on one parsed hive in order, so later ops see earlier effects. For example, a
    // PruneKey after deleting a key's last value removes the key.
    bool wrote = WithHive(hive_, true, [&](HiveData& h) {
        reached = true;
        for (const Op& op : ops_) {
            auto levels = Levels(op.key);
            std::string path = Join(levels);
            switch (op.kind) {
                case Kind::CreateKey:
                    if (!h.Find(path)) {
                        h.Create(levels);
                        changed = true;
                    }
                    break;
                case Kind::SetString:
                case Kind::SetDword: {
                    // changed is set even when the value already held this content. WithHive then
                    // finds the bytes equal and skips the write.
                    Key& k = h.Create(levels);
                    Value* v = FindValue(k, op.name);
                    if (!v) {
                        k.values.push_back(Value{op.name, false, {}, 0});
                        v = &k.values.back();
                    }
                    v->isDword = op.kind == Kind::SetDword;
                    v->str = v->isDword ? std::string() : op.text;
                    v->dword = v->isDword ? op.number : 0;
                    changed = true;
                    break;
                }
                case Kind::DeleteKey:
                    // Returning false drops every earlier op too, since nothing is written.
                    if (path.empty()) {
                        invalid = true;
                        return false;
                    }
                    // The removal comes first in the expression, so it still runs when changed is
                    // already true.
                    changed = removeBranch(h, path) || changed;
                    break;
                case Kind::DeleteValue:
                    if (Key* k = h.Find(path)) {
                        auto before = k->values.size();
                        std::erase_if(k->values, [&](const Value& v) { return text::EqualsNoCase(v.name, op.name); });
                        changed = k->values.size() != before || changed;
                    }
                    break;
                case Kind::PruneKey: {
                    Key* k = h.Find(path);
                    // Skips a missing key, the root, and a key that still holds values.
                    if (!k || path.empty() || !k->values.empty()) break;
                    bool hasSub =
                        std::any_of(h.keys.begin(), h.keys.end(), [&](const Key& o) { return IsBelow(o.path, path); });
                    if (!hasSub) changed = removeBranch(h, path) || changed;
                    break;
                }
            }
        }
        // false here skips the write, and WithHive then returns false. The final expression turns
        // that back into success.
        return changed;
    });
    // Success is a write, or a reached hive with no change and no root deletion. A batch holding
    // only a DeleteValue of a missing value gives wrote false, reached true and changed false, so
    // true. A failed write gives wrote false and changed true, so false.
    return wrote || (reached && !changed && !invalid);
}

}  // namespace orvo::registry
