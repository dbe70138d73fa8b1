/*
 * Keeps values and subsections in vectors, each with a folded-name index beside it that gives
 * positions. Public path calls normalise the path, then a private walk takes one component per
 * level and recurses with the rest. Reading walks leave the tree as it is, while editing walks
 * detach each section before going below it. MetaData holds the root section and answers a path
 * that normalises to nothing with that root.
 */
#include "document/metadata/MetaData.h"

#include "document/DocumentLog.h"

namespace Orvex::Document {

namespace {

// Blanks are these six ASCII characters whatever the locale, so a byte such as 0xA0 counts as part
// of a name.
bool isBlankOrSlash(char c)
{
    return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}


// The first component of a normalised path and the rest behind its "/"; false (logged) for an
// empty component.
bool splitFirst(const QByteArray& path, QByteArray& component, QByteArray& rest, bool& last)
{
    // "TMP/A/B" gives component "TMP" and rest "A/B". "A//B" gives rest "/B", so its empty
    // component shows up only one level down.
    const int slash = path.indexOf('/');
    last = slash < 0;
    component = last ? path : path.left(slash);
    rest = last ? QByteArray() : path.mid(slash + 1);
    if (component.isEmpty()) {
        qCCritical(lcDocument).noquote() << "Invalid section path" << QString::fromLatin1(path);
        return false;
    }
    return true;
}

void logInvalidSubsection(const QByteArray& path)
{
    qCCritical(lcDocument).noquote() << "Invalid subsection path:" << QString::fromLatin1(path);
}

} // namespace

// ---- MetaDataSection

MetaDataSection::MetaDataSection()
{
    setObjectName(QStringLiteral("MetaDataSection"));
}

MetaDataSection::MetaDataSection(const QByteArray& path) : path_(path)
{
    setObjectName(QStringLiteral("MetaDataSection"));
    // Without a slash the name stays empty. walkEdit always supplies one: below the root, whose
    // path is empty, "TMP" becomes "/TMP".
    const int slash = path_.lastIndexOf('/');
    if (slash >= 0)
        name_ = path_.mid(slash + 1);
}

// The indexes hold positions and not pointers, so they fit the copied vectors without a rebuild.
MetaDataSection::MetaDataSection(const MetaDataSection& other)
    : Scriptable(other), path_(other.path_), name_(other.name_), entries_(other.entries_),
      subsections_(other.subsections_), entryIndex_(other.entryIndex_), childIndex_(other.childIndex_)
{
}

MetaDataSection::~MetaDataSection() = default;

MetaDataSection* MetaDataSection::Clone() const
{
    return new MetaDataSection(*this);
}

const MetaDataSection::ptr_t& MetaDataSection::NullHolder()
{
    // Built once, even when threads race for the first call. GetSubsectionForEdit hands it out as
    // non-const, and an assignment through that reference would change the answer of every failed
    // lookup in the process.
    static const ptr_t holder;
    return holder;
}

bool MetaDataSection::SameName(const QByteArray& a, const QByteArray& b)
{
    // Folding maps byte to byte and keeps the length, so names of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (FoldedNameIndex::FoldByte(static_cast<unsigned char>(a[i])) != FoldedNameIndex::FoldByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool MetaDataSection::NormalizePath(const QByteArray& path, QByteArray& out)
{
    int begin = 0, end = path.size();
    while (begin < end && isBlankOrSlash(path[begin]))
        ++begin;
    while (end > begin && isBlankOrSlash(path[end - 1]))
        --end;
    // The limit applies after trimming: 4095 bytes pass, 4096 fail. A failure also leaves `out`
    // empty, as the root path does, so only the return value tells them apart.
    if (end - begin > MaxPathLength) {
        out.clear();
        return false;
    }
    out = path.mid(begin, end - begin);
    return true;
}

int MetaDataSection::findEntry(const QByteArray& name) const
{
    return entryIndex_.find(name);
}

int MetaDataSection::findChild(const QByteArray& name) const
{
    return childIndex_.find(name);
}

QVariant MetaDataSection::GetValue(const QByteArray& name) const
{
    const int i = findEntry(name);
    return i < 0 ? QVariant() : entries_[size_t(i)].value;
}

// The pointer goes into entries_: an append by SetValue or a RemoveValue may invalidate it.
QVariant* MetaDataSection::FindValue(const QByteArray& name)
{
    const int i = findEntry(name);
    return i < 0 ? nullptr : &entries_[size_t(i)].value;
}

const QVariant* MetaDataSection::FindValue(const QByteArray& name) const
{
    const int i = findEntry(name);
    return i < 0 ? nullptr : &entries_[size_t(i)].value;
}

bool MetaDataSection::HasValue(const QByteArray& name) const
{
    return findEntry(name) >= 0;
}

bool MetaDataSection::SetValue(const QByteArray& name, const QVariant& value)
{
    const int i = findEntry(name);
    if (i >= 0) {
        // The stored spelling stays: setting "TITLE" over "Title" changes the value of "Title".
        entries_[size_t(i)].value = value;
        return true;
    }
    // Taken before the push, the size is the position the new entry is about to get.
    entryIndex_.add(name, int(entries_.size()));
    entries_.push_back({name, value});
    return false;
}

bool MetaDataSection::RemoveValue(const QByteArray& name)
{
    const int i = findEntry(name);
    if (i < 0)
        return false;
    entries_.erase(entries_.begin() + i);
    // Entries behind the removed one move down, so their filed positions are stale: after removing
    // 1 of 0 to 3, the old 2 and 3 are at 1 and 2.
    entryIndex_.rebuild(int(entries_.size()), [this](int k) { return entries_[size_t(k)].name; });
    return true;
}

void MetaDataSection::FindValuePaths(const QByteArray& name, QStringList& list, bool all) const
{
    list.clear();
    if (name.isEmpty())
        return;
    struct Walk
    {
        const QByteArray& name;
        QStringList& list;
        bool all;
        // A false result passes up through every level and ends the whole walk; it means the first
        // match was enough, not that nothing was found.
        bool visit(const MetaDataSection& s)
        {
            if (s.HasValue(name)) {
                list.append(QString::fromUtf8(s.path_.constData()));
                if (!all)
                    return false;
            }
            for (const ptr_t& child : s.subsections_)
                if (!visit(*child))
                    return false;
            return true;
        }
    } walk{name, list, all};
    walk.visit(*this);
}

// The result points into the parent's subsections_ and holds only until that vector changes.
const MetaDataSection::ptr_t* MetaDataSection::walkFind(const QByteArray& normalized) const
{
    QByteArray component, rest;
    bool last;
    if (!splitFirst(normalized, component, rest, last))
        return nullptr;
    const int i = findChild(component);
    if (i < 0)
        return nullptr;
    const ptr_t& child = subsections_[size_t(i)];
    return last ? &child : child->walkFind(rest);
}

// This section must already be private to the caller, since its own vector is changed here. Each
// level detaches the child before recursing, which keeps that true all the way down.
MetaDataSection::ptr_t* MetaDataSection::walkEdit(const QByteArray& normalized)
{
    QByteArray component, rest;
    bool last;
    if (!splitFirst(normalized, component, rest, last))
        return nullptr;
    int i = findChild(component);
    if (i < 0) {
        subsections_.push_back(ptr_t(new MetaDataSection(path_ + '/' + component)));
        i = int(subsections_.size()) - 1;
        childIndex_.add(subsections_.back()->name_, i);
    }
    // The reference is taken after the push above, which may have moved the vector's elements.
    ptr_t& child = subsections_[size_t(i)];
    ptr_t::Detach(child);
    return last ? &child : child->walkEdit(rest);
}

bool MetaDataSection::walkRemove(const QByteArray& normalized)
{
    QByteArray component, rest;
    bool last;
    if (!splitFirst(normalized, component, rest, last))
        return false;
    const int i = findChild(component);
    if (i < 0)
        return false;
    if (last) {
        // Only the parent's pointer goes, so the removed section needs no detaching and lives on
        // in other versions that share it.
        subsections_.erase(subsections_.begin() + i);
        childIndex_.rebuild(int(subsections_.size()), [this](int k) { return subsections_[size_t(k)]->name_; });
        return true;
    }
    ptr_t& child = subsections_[size_t(i)];
    // Only a section that really holds the target is copied on the way down.
    if (!child->HasSubsection(rest))
        return false;
    ptr_t::Detach(child);
    return child->walkRemove(rest);
}

const MetaDataSection::ptr_t& MetaDataSection::FindSubsection(const QByteArray& path) const
{
    QByteArray normalized;
    if (!NormalizePath(path, normalized) || normalized.isEmpty())
        return NullHolder();
    const ptr_t* found = walkFind(normalized);
    return found ? *found : NullHolder();
}

bool MetaDataSection::HasSubsection(const QByteArray& path) const
{
    return bool(FindSubsection(path));
}

MetaDataSection::ptr_t& MetaDataSection::GetSubsectionForEdit(const QByteArray& path)
{
    QByteArray normalized;
    ptr_t* found = nullptr;
    // An empty path is refused here because a section cannot hand out the pointer that holds it;
    // MetaData answers the root path itself.
    if (NormalizePath(path, normalized) && !normalized.isEmpty())
        found = walkEdit(normalized);
    if (!found) {
        logInvalidSubsection(path);
        return const_cast<ptr_t&>(NullHolder());
    }
    return *found;
}

bool MetaDataSection::RemoveSubsection(const QByteArray& path)
{
    QByteArray normalized;
    if (!NormalizePath(path, normalized) || normalized.isEmpty()) {
        logInvalidSubsection(path);
        return false;
    }
    return walkRemove(normalized);
}

// ---- VariantDataHolder

VariantDataHolder::~VariantDataHolder() = default;

// ---- MetaData

MetaData::MetaData() : root_(new MetaDataSection())
{
    setObjectName(QStringLiteral("MetaData"));
}

MetaData::MetaData(const MetaData& other) : Scriptable(other), root_(other.root_) {}

MetaData::~MetaData() = default;

MetaData* MetaData::Clone() const
{
    return new MetaData(*this);
}

namespace {
bool isRootPath(const QByteArray& path, QByteArray& normalized)
{
    // Both tests are needed: "" and " / " normalise to nothing and mean the root, while a path
    // that is too long also leaves `normalized` empty but returns false.
    return MetaDataSection::NormalizePath(path, normalized) && normalized.isEmpty();
}
} // namespace

const MetaDataSection::ptr_t& MetaData::GetSection(const QByteArray& path) const
{
    QByteArray normalized;
    if (isRootPath(path, normalized))
        return root_;
    // For a path that is too long `normalized` is empty, which FindSubsection answers with the
    // null holder.
    return root_->FindSubsection(normalized);
}

bool MetaData::HasSection(const QByteArray& path) const
{
    return bool(GetSection(path));
}

MetaDataSection::ptr_t& MetaData::GetSectionForEdit(const QByteArray& path)
{
    // Comes first because the root is either returned for editing or changed by the walk below it.
    // Only sections are detached here; a caller that shares the MetaData object itself detaches
    // that beforehand, as MergeMetaInfo does.
    MetaDataSection::ptr_t::Detach(root_);
    QByteArray normalized;
    if (isRootPath(path, normalized))
        return root_;
    return root_->GetSubsectionForEdit(path);
}

bool MetaData::RemoveSection(const QByteArray& path)
{
    QByteArray normalized;
    // Refused before the detach, so asking to remove the root leaves it shared.
    if (isRootPath(path, normalized))
        return false;
    MetaDataSection::ptr_t::Detach(root_);
    return root_->RemoveSubsection(path);
}

} // namespace Orvex::Document
