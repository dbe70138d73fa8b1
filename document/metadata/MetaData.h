#pragma once
// The metadata of a document: a tree of named sections addressed by slash-separated paths, each
// holding named values (QVariant) and subsections. File formats fill it and read it ("/STD",
// "/EXIF", "/IPTC", "/XMP", "/TMP/..."), filters keep their data under "/TMP/FILTER_<name>", the
// workspace its own under "/ORVEX".
//
// Copy on write at every level: copying a MetaData or a section shares the subsections, and every
// operation that changes something detaches each section on its way down, so a section that
// another document version (or a worker thread) can see is never changed in place.
//
// Paths: components separated by "/"; leading and trailing "/" and blanks are ignored; an empty
// path addresses the root; an empty component ("A//B") makes the path invalid, as does a path
// longer than MaxPathLength bytes. Names compare case-insensitively over Latin-1.
//
// Lookups that find nothing answer with a reference to one process-wide null holder: callers test
// it and never assign through it. Invalid paths are logged as critical messages on "lib.doc";
// nothing throws. GUI thread for changes; readers on other threads only read shared versions.

#include "document/core/Scriptable.h"
#include "document/metadata/FoldedNameIndex.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace Orvex::Document {

class MetaDataSection : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<MetaDataSection>;

    struct Entry
    {
        QByteArray name;
        QVariant value;
    };

    static constexpr int MaxPathLength = 4095;

    MetaDataSection();
    // `path` is the full path ("/TMP/FILTER_Raw"); the name is the text after its last "/".
    explicit MetaDataSection(const QByteArray& path);
    // Copies path, name and entries; shares every subsection.
    MetaDataSection(const MetaDataSection& other);
    ~MetaDataSection() override;
    MetaDataSection* Clone() const override;

    const QByteArray& path() const { return path_; }
    const QByteArray& name() const { return name_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<ptr_t>& subsections() const { return subsections_; }

    // ---- Values of this section only.
    QVariant GetValue(const QByteArray& name) const;
    // The stored value, for changing in place or reading a shared holder without a copy; null when
    // absent. Only on a section that is private to the caller when the value is changed.
    QVariant* FindValue(const QByteArray& name);
    const QVariant* FindValue(const QByteArray& name) const;
    bool HasValue(const QByteArray& name) const;
    // True when an entry was replaced (it keeps its place); false when one was appended.
    bool SetValue(const QByteArray& name, const QVariant& value);
    bool RemoveValue(const QByteArray& name);
    // Paths of the sections (this one first, then the subsections depth first) that hold an entry
    // called `name`; only the first one unless `all`. An empty name finds nothing.
    void FindValuePaths(const QByteArray& name, QStringList& list, bool all) const;

    // ---- Subsections, by paths relative to this section.
    const ptr_t& FindSubsection(const QByteArray& path) const;
    bool HasSubsection(const QByteArray& path) const;
    // Detached on every level and created where missing; the null holder for an invalid path.
    ptr_t& GetSubsectionForEdit(const QByteArray& path);
    // Removes the section with everything under it; false when there was none.
    bool RemoveSubsection(const QByteArray& path);

    // Path normalisation: leading and trailing "/" and blanks removed; null for a path that is
    // too long (the caller then treats the path as invalid).
    static bool NormalizePath(const QByteArray& path, QByteArray& out);
    static bool SameName(const QByteArray& a, const QByteArray& b);
    // The shared null holder.
    static const ptr_t& NullHolder();

private:
    int findEntry(const QByteArray& name) const;
    int findChild(const QByteArray& name) const;
    const ptr_t* walkFind(const QByteArray& normalized) const;
    ptr_t* walkEdit(const QByteArray& normalized);
    bool walkRemove(const QByteArray& normalized);

    QByteArray path_;
    QByteArray name_;
    std::vector<Entry> entries_;
    std::vector<ptr_t> subsections_;
    // Where each name sits in entries_ and subsections_, kept by every change of them.
    FoldedNameIndex entryIndex_;
    FoldedNameIndex childIndex_;
};

// Data records put into metadata values by reference: a value holds a VariantDataHolder::ptr_t
// inside its QVariant. A writer that finds the holder shared copies it before changing it.
class VariantDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged
{
public:
    using ptr_t = RefPtr<VariantDataHolder>;
    VariantDataHolder() = default;
    VariantDataHolder(const VariantDataHolder& other) = default;
    ~VariantDataHolder() override;
};

class MetaData : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<MetaData>;

    MetaData();
    // Shares the source's root; nothing is copied.
    MetaData(const MetaData& other);
    ~MetaData() override;
    MetaData* Clone() const override;

    const MetaDataSection::ptr_t& root() const { return root_; }

    // For reading; nothing is detached. The null holder when there is no such section.
    const MetaDataSection::ptr_t& GetSection(const QByteArray& path) const;
    bool HasSection(const QByteArray& path) const;
    // The section, private to this MetaData (created where missing); the null holder for an
    // invalid path.
    MetaDataSection::ptr_t& GetSectionForEdit(const QByteArray& path);
    // False for the root path. Detaches the root also when nothing is removed.
    bool RemoveSection(const QByteArray& path);

private:
    MetaDataSection::ptr_t root_;
};

} // namespace Orvex::Document

Q_DECLARE_METATYPE(Orvex::Document::VariantDataHolder::ptr_t)
