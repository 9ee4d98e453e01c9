// Any bytes as a registry hive file (first byte even) or a profile (.ini)
// file (odd). A hive that reads is walked key by key and read whole at once
// (the two agree), and takes a change that reads back; a damaged hive refuses every change and is never overwritten. A
// profile is read whole; a change saved and loaded again reads back, with
// every other key's value as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace {

using orvo::registry::Hive;
namespace files = orvo::files;

// Every stand-in file of the run lives in a scratch data root.
const std::string& Root() {
    static const orvo::testing::ScopedRoot root;
    static const std::string dir = root.root().string();
    return dir;
}

void Walk(const std::string& key, int depth) {
    for (const std::string& name : orvo::registry::ValueNames(Hive::CurrentUser, key)) {
        if (!orvo::registry::GetString(Hive::CurrentUser, key, name) &&
            !orvo::registry::GetDword(Hive::CurrentUser, key, name))
            std::abort();  // a listed value reads as one type or the other
    }
    if (depth == 3) return;
    for (const std::string& sub : orvo::registry::SubKeys(Hive::CurrentUser, key))
        Walk(key.empty() ? sub : key + "\\" + sub, depth + 1);
}

// The whole tree read at once gives the values the single reads give.
void ReadWhole() {
    for (const orvo::registry::TreeKey& k : orvo::registry::ReadTree(Hive::CurrentUser, "")) {
        for (const orvo::registry::TreeValue& v : k.values) {
            if (v.isDword ? orvo::registry::GetDword(Hive::CurrentUser, k.path, v.name) != v.number
                          : orvo::registry::GetString(Hive::CurrentUser, k.path, v.name) != v.text)
                std::abort();
        }
    }
}

void HiveFile(const std::string& bytes) {
    const std::string dir = orvo::root::Sub("registry");
    const std::string file = dir + "/user.reg";
    if (!files::WriteWholeFile(file, bytes)) std::abort();
    if (orvo::registry::KeyExists(Hive::CurrentUser, "")) {
        Walk("", 0);
        ReadWhole();
        if (!orvo::registry::SetString(Hive::CurrentUser, "Fuzz\\Key", "Name", "value") ||
            orvo::registry::GetString(Hive::CurrentUser, "Fuzz\\Key", "Name") != std::optional<std::string>("value"))
            std::abort();
    } else {
        if (orvo::registry::SetString(Hive::CurrentUser, "Fuzz", "Name", "value")) std::abort();
        std::string after;
        if (!files::ReadWholeFile(file, &after) || after != bytes) std::abort();
    }
}

using Values = std::map<std::pair<std::string, std::string>, std::optional<std::string>>;

Values ReadAll(const orvo::registry::Profile& p) {
    Values all;
    for (const std::string& s : p.Sections())
        for (const std::string& k : p.Keys(s)) {
            all[{s, k}] = p.Get(s, k);
            (void)p.GetInt(s, k, 7);  // any number: only faults matter here
        }
    return all;
}

void ProfileFile(const std::string& bytes) {
    const std::string file = orvo::root::Create() + "/fuzz.ini";
    if (!files::WriteWholeFile(file, bytes)) std::abort();
    Values before;
    {
        orvo::registry::Profile p(file);
        before = ReadAll(p);
        if (!p.Set("Fuzz Section", "FuzzKey", "value") || !p.Save()) std::abort();
    }
    orvo::registry::Profile again(file);
    if (again.Get("Fuzz Section", "FuzzKey") != std::optional<std::string>("value")) std::abort();
    (void)ReadAll(again);
    for (const auto& [where, value] : before) {
        // Names compare without regard to case, so the changed key may have
        // been listed under another spelling.
        if (again.Get(where.first, where.second) != value && !(orvo::text::EqualsNoCase(where.first, "Fuzz Section") &&
                                                               orvo::text::EqualsNoCase(where.second, "FuzzKey")))
            std::abort();
    }
}

}  // namespace

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "registry_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)Root();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        ProfileFile(bytes);
    else
        HiveFile(bytes);
    return 0;
}
