/*
 * Checks the archive format both byte for byte and by round trip. The cases cover string and count
 * prefixes at each size boundary and object records for a new class, a class index, a reference
 * and null. They also cover nested and deeply chained objects, the 32-bit tag for indices past
 * 0x7FFE, and rejection of malformed, truncated or unexpected input. Node has the shape of a
 * module class, and its cls pointer lets one C++ type appear under either kClass, with a fixed
 * schema, or kVersioned.
 */
#include "platform/base/archive/archive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo::archive {
namespace {

using bytes::Bytes;

// A small class with a number, a string and an optional child object, as the
// modules' own classes look.
class Node : public Serializable {
public:
    static const ClassInfo kClass;
    static const ClassInfo kVersioned;
    // Class reports whatever cls points to, so the same type is stored under either class name.
    const ClassInfo& Class() const override { return *cls; }
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.PutI32(number);
            ar.PutString(text);
            ar.WriteObject(child.get());
        } else {
            // Read first, because the ReadObject for the child clears the schema when it returns.
            seenSchema = ar.ObjectSchema();
            number = ar.GetI32();
            text = ar.GetString();
            child = ar.ReadObject();
        }
    }
    const ClassInfo* cls = &kClass;
    std::int32_t number = 0;
    std::string text;
    std::shared_ptr<Serializable> child;
    std::uint32_t seenSchema = kNoSchema;
};

const ClassInfo Node::kClass{"CNode", 3, false, [] { return std::make_unique<Node>(); }};
// Without setting cls, a loaded object would report kClass, and storing it again would write
// CNode.
const ClassInfo Node::kVersioned{"CNodeV", 7, true, [] {
                                     auto n = std::make_unique<Node>();
                                     n->cls = &Node::kVersioned;
                                     return n;
                                 }};

Bytes Hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

TEST(ArchiveStrings, LengthPrefixFormsAndRoundTrip) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // Each case pairs a length with its expected prefix. 0xFFFE uses the 7-byte form, and 70000 is
    // 0x00011170, stored little-endian as 70 11 01 00.
    const std::vector<Case> cases = {
        {0, Hex({0x00})},
        {1, Hex({0x01})},
        {254, Hex({0xFE})},
        {255, Hex({0xFF, 0xFF, 0x00})},
        {0xFFFD, Hex({0xFF, 0xFD, 0xFF})},
        {0xFFFE, Hex({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {0xFFFF, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Hex({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string s(c.length, 'x');
        // The letters cycle from a to z, so a read that starts at the wrong byte would give a
        // different string.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
        Archive out;
        out.PutString(s);
        out.PutU8(0x5A);  // something after the string must stay in place
        const Bytes& data = out.Data();
        ASSERT_EQ(data.size(), c.prefix.size() + c.length + 1);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<long>(c.prefix.size())), c.prefix);

        Archive in(data, {});
        EXPECT_EQ(in.GetString(), s);
        EXPECT_EQ(in.GetU8(), 0x5A);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(ArchiveStrings, MalformedStringsFail) {
    // The 4 GB case fails in the length check of GetBytes, and the empty input fails on the first
    // prefix byte.
    const std::vector<Bytes> bad = {
        Hex({0x03, 'a', 'b'}),                            // shorter than its length
        Hex({0xFF, 0x10}),                                // 16-bit length cut
        Hex({0xFF, 0xFE, 0xFF, 0x01, 0x00}),              // wide-string marker
        Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // 4 GB claimed
        Hex({}),
    };
    for (const auto& b : bad) {
        Archive in(b, {});
        EXPECT_THROW(in.GetString(), Error);
    }
}

TEST(ArchiveCounts, ShortAndLongForms) {
    Archive out;
    out.PutCount(0xFFFE);
    out.PutCount(0xFFFF);
    // 0xFFFE fits the 16-bit form as FE FF; 0xFFFF is the escape value, so it is written as FF FF
    // followed by FF FF 00 00.
    EXPECT_EQ(out.Data(), Hex({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    Archive in(out.Data(), {});
    EXPECT_EQ(in.GetCount(), 0xFFFEu);
    EXPECT_EQ(in.GetCount(), 0xFFFFu);
}

TEST(ArchiveObjects, ClassRecordThenIndexThenReferenceAndNull) {
    Node a, b;
    a.number = 1;
    a.text = "a";
    b.number = -2;
    b.text = "bb";
    Archive out;
    out.WriteObject(&a);  // new class (index 1), object index 2
    out.WriteObject(&b);  // class by index, object index 3
    out.WriteObject(&a);  // reference to index 2
    out.WriteObject(nullptr);
    // FF FF opens a new class, followed by schema 03 00, name length 05 00 and CNode, then a's
    // number, its string and a null child. Next come 01 80 (class index 1) for b, whose -2 is FE
    // FF FF FF, then 02 00, a reference to a at index 2, and finally 00 00 for null.
    const Bytes expected =
        Hex({0xFF, 0xFF, 0x03, 0x00, 0x05, 0x00, 'C',  'N',  'o',  'd',  'e',
             0x01, 0x00, 0x00, 0x00, 0x01, 'a',  0x00, 0x00,                    // a, no child
             0x01, 0x80,                                                        // class index 1
             0xFE, 0xFF, 0xFF, 0xFF, 0x02, 'b',  'b',  0x00, 0x00, 0x02, 0x00,  // object index 2 again
             0x00, 0x00});
    EXPECT_EQ(out.Data(), expected);

    Archive in(out.Data(), {&Node::kClass});
    auto ra = in.ReadObject(&Node::kClass);
    auto rb = in.ReadObject(&Node::kClass);
    // The reference yields the same shared pointer as the first read, not a new object.
    auto again = in.ReadObject(&Node::kClass);
    auto none = in.ReadObject();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_TRUE(ra && rb);
    auto* na = static_cast<Node*>(ra.get());
    auto* nb = static_cast<Node*>(rb.get());
    EXPECT_EQ(na->number, 1);
    EXPECT_EQ(na->text, "a");
    EXPECT_EQ(na->seenSchema, 3u);
    EXPECT_EQ(nb->number, -2);
    EXPECT_EQ(nb->text, "bb");
    EXPECT_EQ(again, ra);
    EXPECT_EQ(none, nullptr);
    // ReadObject clears the schema when each record ends, so none is left afterwards.
    EXPECT_EQ(in.ObjectSchema(), kNoSchema);
}

TEST(ArchiveObjects, NestedObjectsRoundTrip) {
    auto child = std::make_shared<Node>();
    child->number = 9;
    child->text = "child";
    Node parent;
    parent.number = 8;
    parent.child = child;
    Archive out;
    out.WriteObject(&parent);
    Archive in(out.Data(), {&Node::kClass});
    // The child inside is read through class reference 01 80, since CNode is already recorded by
    // then.
    auto r = std::static_pointer_cast<Node>(in.ReadObject());
    ASSERT_TRUE(r && r->child);
    auto c = std::static_pointer_cast<Node>(r->child);
    EXPECT_EQ(r->number, 8);
    EXPECT_EQ(c->number, 9);
    EXPECT_EQ(c->text, "child");
}

TEST(ArchiveObjects, BadRecordsFail) {
    Node a;
    Archive out;
    out.WriteObject(&a);
    const Bytes good = out.Data();

    // Unknown class: the loading archive is not told about CNode.
    {
        Archive in(good, {&Node::kVersioned});
        EXPECT_THROW(in.ReadObject(), Error);
    }
    // Wrong schema for a class that is not versionable.
    {
        Bytes b = good;
        // Byte 2 is the low byte of the stored schema, which follows the two-byte new-class tag.
        b[2] = 4;
        Archive in(b, {&Node::kClass});
        EXPECT_THROW(in.ReadObject(), Error);
    }
    // Another class than the caller expects.
    {
        Archive in(good, {&Node::kClass, &Node::kVersioned});
        // The data holds a CNode while kVersioned is asked for, so the expected-class check throws
        // even though both classes are listed.
        EXPECT_THROW(in.ReadObject(&Node::kVersioned), Error);
    }
    // References to indices never loaded, and a class index used as object.
    for (const Bytes& b : {Hex({0x05, 0x00}), Hex({0x01, 0x80}), Hex({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x00})}) {
        Archive in(b, {&Node::kClass});
        EXPECT_THROW(in.ReadObject(), Error);
    }
    // Every cut of a valid archive fails cleanly instead of reading on.
    for (std::size_t n = 0; n < good.size(); ++n) {
        Archive in(bytes::ConstSpan(good.data(), n), {&Node::kClass});
        EXPECT_THROW(in.ReadObject(), Error) << n;
    }
}

TEST(ArchiveObjects, VersionableClassReportsStoredSchema) {
    Node a;
    a.cls = &Node::kVersioned;
    Archive out;
    out.WriteObject(&a);
    Bytes b = out.Data();
    // Byte 2 holds schema 7 of kVersioned; changing it to 5 is accepted only because that class is
    // versionable.
    ASSERT_EQ(b[2], 7);
    b[2] = 5;  // written by an older version
    Archive in(b, {&Node::kVersioned});
    auto r = std::static_pointer_cast<Node>(in.ReadObject());
    EXPECT_EQ(r->seenSchema, 5u);
}

TEST(ArchiveObjects, IndicesBeyondSixteenBitsUseTheLongTag) {
    // Class index 1; object i takes index 2 + 2i and its child 3 + 2i, so
    // the last object sits at 0x8000.
    std::vector<std::shared_ptr<Node>> nodes;
    Archive out;
    for (int i = 0; i < 0x4000; ++i) {
        auto n = std::make_shared<Node>();
        n->number = i;
        n->child = std::make_shared<Node>();
        nodes.push_back(n);
        out.WriteObject(n.get());
    }
    const std::size_t before = out.Data().size();
    // 0x8000 lies past 0x7FFE, so the tag is FF 7F followed by 00 80 00 00.
    out.WriteObject(nodes.back().get());          // index 0x8000: long reference
    out.WriteObject(nodes.front()->child.get());  // index 3: short reference
    const Bytes& d = out.Data();
    EXPECT_EQ(Bytes(d.begin() + static_cast<long>(before), d.end()),
              Hex({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0x03, 0x00}));

    Archive in(d, {&Node::kClass});
    std::vector<std::shared_ptr<Serializable>> loaded;
    for (int i = 0; i < 0x4000; ++i) loaded.push_back(in.ReadObject());
    EXPECT_EQ(in.ReadObject(), loaded.back());
    EXPECT_EQ(in.ReadObject(), std::static_pointer_cast<Node>(loaded.front())->child);
    EXPECT_EQ(std::static_pointer_cast<Node>(loaded.back())->number, 0x3FFF);
}

TEST(ArchiveObjects, DeepNestingIsRefused) {
    // A chain of 1000 objects, each the child of the one before.
    Archive out;
    // Storing has no depth limit, so the chain of 1001 objects is written; only loading refuses it
    // past kMaxDepth.
    auto head = std::make_shared<Node>();
    auto cur = head;
    for (int i = 0; i < 1000; ++i) {
        auto n = std::make_shared<Node>();
        cur->child = n;
        cur = n;
    }
    out.WriteObject(head.get());
    Archive in(out.Data(), {&Node::kClass});
    EXPECT_THROW(in.ReadObject(), Error);
}

}  // namespace
}  // namespace orvo::archive
