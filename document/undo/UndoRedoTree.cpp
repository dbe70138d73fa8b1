/*
 * Keeps a document's edit history as a tree: a node has a base document, a list of steps and the
 * index of the active one, and a step can carry a child node for an isolation group. Begin notes
 * the starting version, and Commit or Rollback closes the transaction. Commit and the group calls
 * run backup, which hands the present tree to saved_ and lets current_ go on with a deep copy, so
 * node pointers must be fetched after it. Entering a group stores the tree as it was, and
 * cancelling or leaving the group puts that tree back.
 */
#include "document/undo/UndoRedoTree.h"

#include "document/DocumentLog.h"
#include "document/core/DeferredRelease.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>

namespace Orvex::Document {

namespace {

// Named groups count up from 1 and unnamed ones down from -1, so their ids never meet and 0 is
// left for the root. The counters are shared by all trees.
std::atomic<int> g_namedGroups{0};
std::atomic<int> g_unnamedGroups{0};

int nextNamedId()
{
    int v = g_namedGroups.load();
    int next;
    // A failed exchange reloads v, so next is worked out again and two threads cannot claim the
    // same step of the counter. After INT_MAX the count restarts at 1 instead of overflowing.
    do
        next = v == INT_MAX ? 1 : v + 1;
    while (!g_namedGroups.compare_exchange_weak(v, next));
    return next;
}

int nextUnnamedId()
{
    int v = g_unnamedGroups.load();
    int next;
    do
        next = v == INT_MIN ? -1 : v - 1;
    while (!g_unnamedGroups.compare_exchange_weak(v, next));
    return next;
}

void clearStep(sUndoStep& s)
{
    s = sUndoStep();
}

// -1 is valid: it is the position before the first step, where the node shows its base.
bool validIndex(const UndoRedo& node, int index)
{
    return index >= -1 && index < int(node.steps.size());
}

} // namespace

// ---- Nodes

UndoRedo::ptr_t UndoRedo::DeepCopy() const
{
    ptr_t copy(new UndoRedo());
    copy->id = id;
    copy->name = name;
    copy->kind = kind;
    copy->base = base;
    copy->steps = steps;
    // The copied steps still point at the original children, so each child is replaced by its own
    // copy; otherwise an edit in one tree would show in the other. savedRoot, in contrast, is only
    // assigned and refers to the same earlier tree.
    for (sUndoStep& s : copy->steps)
        if (s.child)
            s.child = s.child->DeepCopy();
    copy->active = active;
    copy->savedRoot = savedRoot;
    copy->savedActive = savedActive;
    return copy;
}

// ---- Tree

UndoRedoTree::UndoRedoTree()
{
    current_.root = UndoRedo::ptr_t(new UndoRedo());
    saved_ = current_;
}

UndoRedoTree::~UndoRedoTree()
{
    pending_ = sUndoStep();
    UndoRedo::ptr_t current = std::move(current_.root), saved = std::move(saved_.root);
    Detail::ReleaseLater(std::move(saved));
    Detail::ReleaseLater(std::move(current));
}

// Drops the tree a position held, off the editing thread when it was the last holder.
static void dropTree(UndoRedo::ptr_t& slot, const UndoRedo::ptr_t& replacement)
{
    UndoRedo::ptr_t old = std::move(slot);
    slot = replacement;
    Detail::ReleaseLater(std::move(old));
}

void UndoRedoTree::SetLimit(int count)
{
    // Zero and negative counts become -1, which enforceLimit reads as no limit. Existing steps are
    // not trimmed here but when the next one is recorded.
    limit_ = count > 0 ? count : -1;
}

// Follows only the active steps down from the root. If the id is not on that path, the deepest
// node reached is returned, so a caller that needs the exact node must compare its id. The result
// is null only for a position without a root.
UndoRedo* UndoRedoTree::GetNode(const sUndoPosition& position) const
{
    UndoRedo* node = position.root.get();
    while (node && node->id != position.nodeId) {
        if (node->active < 0 || node->active >= int(node->steps.size()))
            break;
        UndoRedo* child = node->steps[size_t(node->active)].child.get();
        if (!child)
            break;
        node = child;
    }
    return node;
}

// Unlike GetNode, searches all steps of the current tree, active or not, and gives null when the
// id is absent.
UndoRedo* UndoRedoTree::FindNode(int id) const
{
    std::function<UndoRedo*(UndoRedo*)> find = [&](UndoRedo* n) -> UndoRedo* {
        if (!n)
            return nullptr;
        if (n->id == id)
            return n;
        for (const sUndoStep& s : n->steps)
            if (UndoRedo* f = find(s.child.get()))
                return f;
        return nullptr;
    };
    return find(current_.root.get());
}

DocumentData::ptr_t& UndoRedoTree::positionDocument(UndoRedo& node)
{
    if (node.active >= 0 && node.active < int(node.steps.size()))
        return node.steps[size_t(node.active)].document;
    return node.base;
}

DocumentData::ptr_t& UndoRedoTree::GetCurrentDocument()
{
    return positionDocument(*CurrentNode());
}

// Compares root pointers, not contents: after a backup current_ has a fresh root, so the two
// positions differ even if the trees look alike. During an open transaction the answer is false.
bool UndoRedoTree::IsSavedDifferent() const
{
    if (open_)
        return false;
    return current_.root != saved_.root || current_.nodeId != saved_.nodeId ||
           current_.childIndex != saved_.childIndex;
}

void UndoRedoTree::backup(const QString& label)
{
    // saved_ takes over the original nodes and current_ gets the copy, so later edits cannot reach
    // the saved tree. The active index is stored in saved_ as well, because current_ leaves it to
    // the node.
    dropTree(saved_.root, current_.root);
    saved_.nodeId = current_.nodeId;
    saved_.childIndex = CurrentNode()->active;
    saved_.label = current_.label;
    current_.root = current_.root->DeepCopy();
    current_.label = label;
}

std::vector<UndoRedo*> UndoRedoTree::pathToCurrent() const
{
    std::vector<UndoRedo*> path;
    UndoRedo* node = current_.root.get();
    while (node) {
        path.push_back(node);
        if (node->id == current_.nodeId || node->active < 0 || node->active >= int(node->steps.size()))
            break;
        node = node->steps[size_t(node->active)].child.get();
    }
    return path;
}

// Depth-first search that leaves the nodes from the root to the match in path; a dead end pops
// itself, so an unknown id yields an empty path.
std::vector<UndoRedo*> UndoRedoTree::pathTo(int id) const
{
    std::function<bool(UndoRedo*, std::vector<UndoRedo*>&)> walk = [&](UndoRedo* n, std::vector<UndoRedo*>& path) {
        path.push_back(n);
        if (n->id == id)
            return true;
        for (const sUndoStep& s : n->steps)
            if (s.child && walk(s.child.get(), path))
                return true;
        path.pop_back();
        return false;
    };
    std::vector<UndoRedo*> path;
    if (current_.root)
        walk(current_.root.get(), path);
    return path;
}

// Returns null for the root and then leaves stepIndex untouched; otherwise stepIndex is the
// parent's step that holds the node.
UndoRedo* UndoRedoTree::parentOf(const UndoRedo& node, int& stepIndex) const
{
    // Along the active path first, then anywhere.
    const std::vector<UndoRedo*> active = pathToCurrent();
    for (size_t i = 1; i < active.size(); ++i)
        if (active[i] == &node) {
            stepIndex = active[i - 1]->active;
            return active[i - 1];
        }
    std::function<UndoRedo*(UndoRedo*)> find = [&](UndoRedo* n) -> UndoRedo* {
        for (size_t k = 0; k < n->steps.size(); ++k) {
            UndoRedo* c = n->steps[k].child.get();
            if (!c)
                continue;
            if (c == &node) {
                stepIndex = int(k);
                return n;
            }
            if (UndoRedo* f = find(c))
                return f;
        }
        return nullptr;
    };
    return current_.root ? find(current_.root.get()) : nullptr;
}

// Removes steps first to last and moves active back to just before the gap, which may be -1. On
// the root, steps whose kind is not 0 survive: those after the first removed step move in front of
// the opening step (kind 1). With kinds 1, 0, 2, 0 and the range 1 to 3, f is 1, the checkpoint is
// set aside, and the result is 2, 1 with the opening step active.
void UndoRedoTree::removeSteps(UndoRedo& node, int first, int last)
{
    std::vector<sUndoStep>& steps = node.steps;
    last = std::min(last, int(steps.size()) - 1);
    if (first > last)
        return;
    if (node.id != 0) {
        steps.erase(steps.begin() + first, steps.begin() + last + 1);
        node.active = first - 1;
        return;
    }
    // The root keeps its opening step and the checkpoints.
    int f = first;
    while (f <= last && steps[size_t(f)].kind != 0)
        ++f;
    if (f > last)
        return;
    std::vector<sUndoStep> aside;
    for (int i = f + 1; i <= last; ++i)
        if (steps[size_t(i)].kind != 0)
            aside.push_back(steps[size_t(i)]);
    steps.erase(steps.begin() + f, steps.begin() + last + 1);
    int at = f;
    for (int i = 0; i < f; ++i)
        if (steps[size_t(i)].kind == 1) {
            at = i;
            break;
        }
    steps.insert(steps.begin() + at, aside.begin(), aside.end());
    node.active = std::min(f, int(steps.size()) - 1);
}

// Drops the redo part: the steps from the given index on, then in each ancestor the steps after
// the one that holds this node. The climb goes on even when this node has nothing to remove.
void UndoRedoTree::truncate(UndoRedo& node, int from)
{
    if (from < int(node.steps.size()))
        removeSteps(node, from, int(node.steps.size()) - 1);
    if (node.id == 0)
        return;
    int index = -1;
    if (UndoRedo* parent = parentOf(node, index))
        truncate(*parent, index + 1);
}

void UndoRedoTree::enforceLimit(UndoRedo& node)
{
    if (limit_ == -1 || int(node.steps.size()) < limit_)
        return;
    // Removes enough to leave room for the step about to be pushed: with a limit of 5 and 5 steps,
    // n is 1 and 4 remain. removeSteps leaves active near the front, so callers must push and set
    // active afterwards, as Commit and CreateIsolationGroup do.
    int n = int(node.steps.size()) - limit_ + 1;
    int start = 0;
    if (node.id == 0) {
        // The opening step and leading checkpoints are kept and do not count against the limit.
        while (start < int(node.steps.size()) && node.steps[size_t(start)].kind != 0)
            ++start;
        n -= start;
        // Later checkpoints also survive removeSteps, so when they already make up the excess
        // nothing is removed.
        int kept = 0;
        for (int i = start; i < int(node.steps.size()); ++i)
            if (node.steps[size_t(i)].kind != 0)
                ++kept;
        if (kept >= n)
            return;
    }
    if (n > 0)
        removeSteps(node, start, start + n - 1);
}

// ---- Transactions

void UndoRedoTree::Begin(const sUndoStep& step, bool merge)
{
    // The step arrives with the document as it is before the edit; Commit compares against that
    // pointer and Rollback hands it back.
    open_ = true;
    merge_ = merge;
    pending_ = step;
    pendingTarget_ = DocumentData::GetActiveLayers(step.document);
}

void UndoRedoTree::Commit(DocumentData::ptr_t& document)
{
    // An unchanged pointer means no edit took place, so nothing is recorded and the redo steps
    // survive.
    if (document.get() != pending_.document.get()) {
        pending_.document = document;
        backup(pending_.label);
        // Fetched after backup, because a reference taken earlier would belong to the tree now
        // held by saved_.
        UndoRedo& node = *CurrentNode();
        int at = node.active + 1;
        // A merge with an active step of the same kind and label starts the cut at that step, so
        // the new one replaces it; otherwise the cut starts one later and the step is added.
        if (merge_ && node.active >= 0 && node.active < int(node.steps.size())) {
            const sUndoStep& a = node.steps[size_t(node.active)];
            if (a.kind == pending_.kind && a.label == pending_.label)
                at = node.active;
        }
        truncate(node, at);
        enforceLimit(node);
        node.steps.push_back(pending_);
        node.active = int(node.steps.size()) - 1;
    }
    clearStep(pending_);
    pendingTarget_ = ActiveLayers();
    open_ = merge_ = false;
}

// Gives the caller back the version Begin stored, with the active layers noted at that time. The
// tree is not touched, so redo steps stay.
void UndoRedoTree::Rollback(DocumentData::ptr_t& document)
{
    document = pending_.document;
    if (document && document->GetActiveLayers() != pendingTarget_) {
        // The recorded version may be shared with the history: only a copy takes the edit state.
        DocumentData::ptr_t::Detach(document)->ActiveLayersForEdit() = pendingTarget_;
    } else if (document) {
        // Equal for the comparison, but the selection, path and points may differ.
        const ActiveLayers& a = document->GetActiveLayers();
        if (a.activeSelectionId != pendingTarget_.activeSelectionId || a.activePathId != pendingTarget_.activePathId ||
            a.pathPoints != pendingTarget_.pathPoints)
            DocumentData::ptr_t::Detach(document)->ActiveLayersForEdit() = pendingTarget_;
    }
    clearStep(pending_);
    pendingTarget_ = ActiveLayers();
    open_ = merge_ = false;
}

// ---- Isolation groups

int UndoRedoTree::CreateIsolationGroup(const QString& label, const QString& icon, const char* name, int kind)
{
    UndoRedo::ptr_t g(new UndoRedo());
    g->name = QString::fromUtf8(name ? name : "");
    if (!g->name.isEmpty()) {
        g->id = nextNamedId();
        g->kind = kind;
    } else {
        g->id = nextUnnamedId();
        // An unnamed group is always kind 2, whatever the caller passed, so committing it keeps no
        // inner steps.
        g->kind = 2;
    }
    g->base = GetCurrentDocument();
    g->savedActive = CurrentNode()->active;
    // Copied before truncate and enforceLimit run, so cancelling the group brings back the redo
    // steps and old steps they drop.
    g->savedRoot = current_.root->DeepCopy();
    backup(label);
    UndoRedo& node = *CurrentNode();
    truncate(node, node.active + 1);
    enforceLimit(node);
    sUndoStep step;
    step.document = g->base;
    step.label = label;
    step.icon = icon;
    step.child = g;
    node.steps.push_back(step);
    node.active = int(node.steps.size()) - 1;
    // The new node becomes the current one, so later commits add their steps inside the group
    // until it ends.
    current_.nodeId = g->id;
    current_.childIndex = -2;
    return g->id;
}

void UndoRedoTree::EndIsolationGroup(int id, bool commit, bool flatten)
{
    backup(QStringLiteral("End Group"));
    const std::vector<UndoRedo*> path = pathToCurrent();
    int groupIndex = -1;
    // The innermost node is tried first, then the outer ones. Index 0 is the root, which is no
    // group and cannot be ended, so it fails like an id that was not found.
    if (!path.empty() && path.back()->id == id)
        groupIndex = int(path.size()) - 1;
    else
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i]->id == id) {
                groupIndex = int(i);
                break;
            }
    if (groupIndex <= 0) {
        qFatal("Attempt ending not active isolation group: %d\n", id);
        std::abort();
    }
    current_.childIndex = -2;
    if (commit) {
        // Works outward from the innermost open group, so groups still open inside the one being
        // ended are committed too and their results pass up step by step.
        for (int i = int(path.size()) - 1; i >= groupIndex; --i) {
            UndoRedo& node = *path[size_t(i)];
            UndoRedo& parent = *path[size_t(i - 1)];
            current_.nodeId = parent.id;
            const int kind = flatten ? 2 : node.kind;
            const int stepIndex = parent.active;
            if (node.active >= 0 || kind == 4) {
                node.savedRoot = nullptr;
                node.savedActive = -1;
                sUndoStep& step = parent.steps[size_t(stepIndex)];
                // The group's result goes into the parent's step before truncate, which can change
                // node.active and with it the document that positionDocument finds.
                step.document = positionDocument(node);
                // With active at 3, kinds 0 and 4 keep steps 0 to 3, while other kinds keep 0 to
                // 2, as the parent's step now holds the result of step 3. A group of kind 2, or
                // one left without steps, then becomes a plain step with no child.
                truncate(node, kind == 0 || kind == 4 ? node.active + 1 : std::max(node.active, 0));
                if (kind != 4 && (kind == 2 || node.steps.empty()))
                    step.child = nullptr;
                // Temporary tool and filter data do not outlive the group.
                if (step.document) {
                    const MetaDataSection::ptr_t& tmp = step.document->GetMetaSection("/TMP");
                    // Paths are gathered first, so no section is removed from the list while it is
                    // being walked.
                    QList<QByteArray> doomed;
                    if (tmp)
                        for (const MetaDataSection::ptr_t& sub : tmp->subsections())
                            if (sub->name().startsWith("TOOL_") || sub->name().startsWith("FILTER_"))
                                doomed.append(sub->path());
                    for (const QByteArray& p : doomed)
                        DocumentData::ptr_t::Detach(step.document)->RemoveMetaSection(p);
                }
            } else {
                // A group with no active step changed nothing, so its opening step is removed from
                // the parent as well.
                truncate(parent, stepIndex);
            }
        }
        return;
    }
    UndoRedo& group = *path[size_t(groupIndex)];
    const int parentId = path[size_t(groupIndex - 1)]->id;
    const int savedActive = group.savedActive;
    // Holds the old tree while its root is replaced, because group lives inside it. parentId and
    // savedActive were copied out for the same reason: path and group must not be used once the
    // tree is released.
    UndoRedo::ptr_t left = current_.root;
    current_.root = group.savedRoot;
    group.savedRoot = nullptr;  // the left tree would otherwise hold itself
    Detail::ReleaseLater(std::move(left));
    current_.nodeId = parentId;
    if (UndoRedo* parent = FindNode(parentId)) {
        if (parent->active != savedActive) {
            if (!validIndex(*parent, savedActive))
                invalidPosition("UndoRedoTree::EndIsolationGroup", parentId, savedActive);
            parent->active = savedActive;
        }
    }
}

// ---- Navigation

void UndoRedoTree::invalidPosition(const char* where, int nodeId, int index)
{
    qFatal("%s: Invalid position( %d[%d] )\n", where, nodeId, index);
    std::abort();
}

bool UndoRedoTree::SetPosition(int nodeId, int index, bool save)
{
    if (save) {
        // Unlike backup, this makes no copy: saved_ and current_ share the tree, so after a move
        // within one node the old index survives only in saved_.childIndex.
        dropTree(saved_.root, current_.root);
        saved_.nodeId = current_.nodeId;
        saved_.childIndex = CurrentNode()->active;
        saved_.label = current_.label;
        current_.label = QStringLiteral("Position State");
    }
    if (nodeId == current_.nodeId) {
        UndoRedo& node = *CurrentNode();
        if (index != node.active && !validIndex(node, index)) {
            qCCritical(lcDocument).noquote() << "UndoRedoTree::SetPosition: Invalid position(" << nodeId << "["
                                             << index << "] )";
            return false;
        }
        node.active = index;
        current_.childIndex = -2;
        return true;
    }
    std::vector<UndoRedo*> want = pathTo(nodeId);
    if (want.empty() || !validIndex(*want.back(), index)) {
        qCCritical(lcDocument).noquote() << "UndoRedoTree::SetPosition: Invalid position(" << nodeId << "[" << index
                                         << "] )";
        return false;
    }
    std::vector<UndoRedo*> have = pathToCurrent();
    size_t shared = 0;
    // Both paths begin at the same root, so shared is at least 1 and have[shared - 1] below is
    // valid.
    while (shared < have.size() && shared < want.size() && have[shared] == want[shared])
        ++shared;
    if (shared < have.size()) {
        // Leave the group just below the shared part: the tree of its opening comes back.
        UndoRedo& group = *have[shared];
        const int lastSharedId = have[shared - 1]->id;
        const int savedActive = group.savedActive;
        UndoRedo::ptr_t left = current_.root;
        current_.root = group.savedRoot;
        group.savedRoot = nullptr;
        Detail::ReleaseLater(std::move(left));
        current_.nodeId = lastSharedId;
        UndoRedo* last = FindNode(lastSharedId);
        if (!last || !validIndex(*last, savedActive))
            invalidPosition("UndoRedoTree::SetPosition", lastSharedId, savedActive);
        last->active = savedActive;
        // The old path points into the tree just left, so it is looked up again in the restored
        // one. The target may not exist there; the call then returns false, but the group has
        // already been left.
        want = pathTo(nodeId);
        if (want.empty() || !validIndex(*want.back(), index)) {
            qCCritical(lcDocument).noquote() << "UndoRedoTree::SetPosition: Invalid position(" << nodeId << "["
                                             << index << "] )";
            current_.childIndex = -2;
            return false;
        }
        have = pathToCurrent();
        shared = 0;
        while (shared < have.size() && shared < want.size() && have[shared] == want[shared])
            ++shared;
    }
    // Enter every group on the way down.
    for (size_t i = std::max<size_t>(shared, 1); i < want.size(); ++i) {
        UndoRedo& parent = *want[i - 1];
        int holder = -1;
        for (size_t k = 0; k < parent.steps.size(); ++k)
            if (parent.steps[k].child.get() == want[i]) {
                holder = int(k);
                break;
            }
        // Makes the active path lead through the group's step, then stores the tree in the group,
        // so that leaving it later returns to this step.
        parent.active = holder;
        want[i]->savedActive = holder;
        want[i]->savedRoot = current_.root->DeepCopy();
    }
    UndoRedo& target = *want.back();
    target.active = index;
    current_.nodeId = target.id;
    current_.childIndex = -2;
    return true;
}

// Undo and redo pass over checkpoints, whose kind is above 1, and over groups whose child has no
// steps. The opening step has kind 1 and is not skipped.
bool UndoRedoTree::IsSkipped(const sUndoStep& step)
{
    return step.kind > 1 || (step.child && step.child->steps.empty());
}

sUndoPosition UndoRedoTree::KeepHistory() const
{
    sUndoPosition kept;
    kept.root = current_.root->DeepCopy();
    kept.nodeId = current_.nodeId;
    kept.childIndex = CurrentNode()->active;
    kept.label = current_.label;
    return kept;
}

bool UndoRedoTree::RestoreHistory(const sUndoPosition& kept)
{
    // A history kept before another document was installed is not this document's.
    if (open_ || !kept.root || kept.root->base != current_.root->base)
        return false;
    // A copy again: the kept tree stays as it was, whatever is recorded after this.
    UndoRedo::ptr_t root = kept.root->DeepCopy();
    // GetNode may return another node when the id is off the active path, so the id is checked.
    // All checks come before backup, so a refused restore leaves both positions unchanged.
    UndoRedo* node = GetNode({root, kept.nodeId, -2, QString()});
    if (!node || node->id != kept.nodeId || !validIndex(*node, kept.childIndex))
        return false;
    node->active = kept.childIndex;
    backup(kept.label);
    dropTree(current_.root, root);
    current_.nodeId = kept.nodeId;
    current_.childIndex = -2;
    return true;
}

// Looks only at the current node: inside a group, redo does not go on to the steps of the parent.
// On false the outputs are 0 and -1.
bool UndoRedoTree::CanRedo(int& nodeId, int& index) const
{
    nodeId = 0;
    index = -1;
    const UndoRedo& node = *CurrentNode();
    int i = node.active + 1;
    while (i < int(node.steps.size()) && IsSkipped(node.steps[size_t(i)]))
        ++i;
    if (i >= int(node.steps.size()))
        return false;
    nodeId = node.id;
    index = i;
    return true;
}

bool UndoRedoTree::CanUndo(int& nodeId, int& index) const
{
    nodeId = 0;
    index = -1;
    const UndoRedo& node = *CurrentNode();
    if (node.active < 0)
        return false;
    int i = node.active - 1;
    while (i >= 0 && IsSkipped(node.steps[size_t(i)]))
        --i;
    // In the root the opening step is the earliest target: with only checkpoints before it, i
    // reaches -1 and undo is refused. In a group, -1 is allowed and means the group's base.
    if (i < 0 && node.id == 0)
        return false;
    nodeId = node.id;
    index = std::max(i, -1);
    return true;
}

// ---- Files

const sDocumentSnapshots::Entry* UndoRedoTree::InitFromSnapshots(const sDocumentSnapshots& snapshots)
{
    if (snapshots.entries.empty())
        return nullptr;
    const QString opening = snapshots.asSmartObject ? QStringLiteral("Open As Smart Object") : QStringLiteral("Open");
    const int n = int(snapshots.entries.size());
    // A current index out of range selects the last entry.
    const int selected = snapshots.current >= 0 && snapshots.current < n ? snapshots.current : n - 1;
    UndoRedo& root = *current_.root;
    root.steps.clear();
    for (int i = 0; i < n; ++i) {
        const sDocumentSnapshots::Entry& e = snapshots.entries[size_t(i)];
        // A last entry without a name is the working state, not a checkpoint, so it gets no step.
        // Entries named "A" and "" with current at -1 give a checkpoint "A" and then an opening
        // step that holds the second document. The returned pointer refers into snapshots and
        // lasts only as long as its entries.
        if (i == n - 1 && e.name.isEmpty())
            break;
        sUndoStep s;
        s.document = e.document;
        s.icon = QStringLiteral("components/checkpoint");
        if (e.name == QLatin1String("$AUTO_SAVE$")) {
            s.label = QStringLiteral("Auto Save");
            s.kind = 3;
        } else {
            s.label = e.name;
            s.kind = 2;
        }
        root.steps.push_back(s);
    }
    const sDocumentSnapshots::Entry& chosen = snapshots.entries[size_t(selected)];
    root.base = chosen.document;
    sUndoStep open;
    open.document = chosen.document;
    open.label = opening;
    open.kind = 1;
    root.steps.push_back(open);
    root.active = int(root.steps.size()) - 1;
    current_.nodeId = 0;
    current_.childIndex = -2;
    current_.label = opening;
    saved_ = current_;
    return &chosen;
}

void UndoRedoTree::CollectSnapshots(sDocumentSnapshots& snapshots) const
{
    snapshots.entries.clear();
    snapshots.current = -1;
    snapshots.asSmartObject = false;
    for (const sUndoStep& s : current_.root->steps)
        if (s.kind > 1)
            snapshots.entries.push_back({s.document, s.label});
    const DocumentData* here = const_cast<UndoRedoTree*>(this)->GetCurrentDocument().get();
    for (size_t i = 0; i < snapshots.entries.size(); ++i)
        if (snapshots.entries[i].document.get() == here) {
            snapshots.current = int(i);
            return;
        }
    // The current document is no checkpoint, so it goes last without a name and current stays -1,
    // which InitFromSnapshots reads as the last entry.
    snapshots.entries.push_back({const_cast<UndoRedoTree*>(this)->GetCurrentDocument(), QString()});
}

void UndoRedoTree::CollectDocumentsBefore(std::vector<DocumentData::ptr_t>& list) const
{
    list.clear();
    const UndoRedo* node = CurrentNode();
    if (node == current_.root.get() && node->active < 0)
        return;
    const DocumentData* here = const_cast<UndoRedoTree*>(this)->GetCurrentDocument().get();
    // Visits steps in order and stops at the first one that holds the current document. A group's
    // own step is not listed; its inner steps are listed in its place.
    std::function<bool(const UndoRedo&)> walk = [&](const UndoRedo& n) {
        for (const sUndoStep& s : n.steps) {
            if (s.document.get() == here)
                return true;
            if (s.child) {
                if (walk(*s.child))
                    return true;
            } else {
                list.push_back(s.document);
            }
        }
        return false;
    };
    walk(*current_.root);
}

// Lists the steps that follow the first one holding the document, first in its own node and then
// in the parents. Groups after that point add only their own step's document, and an unknown
// document gives an empty list.
void UndoRedoTree::CollectDocumentsAfter(const DocumentData* document, std::vector<DocumentData::ptr_t>& list) const
{
    list.clear();
    bool found = false;
    std::function<void(const UndoRedo&)> walk = [&](const UndoRedo& n) {
        for (const sUndoStep& s : n.steps) {
            if (found) {
                list.push_back(s.document);
                continue;
            }
            if (s.document.get() == document) {
                found = true;
                continue;
            }
            if (s.child)
                walk(*s.child);
        }
    };
    walk(*current_.root);
}

// ---- Labels

namespace {
// "Move{TC}Tools" with the tag "{TC}" gives the text "Move" and the context "Tools"; without the
// tag the whole string is text.
void splitContext(const QString& text, const QString& tag, QString& context, QString& out)
{
    const int at = text.indexOf(tag);
    if (at >= 0) {
        out = text.left(at);
        context = text.mid(at + tag.size());
    } else {
        out = text;
        context = QStringLiteral("UndoRedo");
    }
}
} // namespace

// Number 0 reads the main text, up to "{TT1}"; a higher number reads the part between its own
// tags. "Move{TC}A{TT1}Layer{TC1}B{/TT1}" gives "Move" and "A" for 0, "Layer" and "B" for 1. A
// missing numbered part returns false and leaves both outputs as they were, while an empty label
// resets them.
bool UndoRedoTree::ParseLabel(const QString& label, int number, QString& context, QString& text)
{
    if (label.isEmpty()) {
        text.clear();
        context = QStringLiteral("UndoRedo");
        return false;
    }
    if (number <= 0) {
        const int end = label.indexOf(QLatin1String("{TT1}"));
        splitContext(end >= 0 ? label.left(end) : label, QStringLiteral("{TC}"), context, text);
        return true;
    }
    const QString open = QStringLiteral("{TT%1}").arg(number), close = QStringLiteral("{/TT%1}").arg(number);
    const int a = label.indexOf(open);
    const int b = a < 0 ? -1 : label.indexOf(close, a + open.size());
    if (a < 0 || b < 0)
        return false;
    splitContext(label.mid(a + open.size(), b - a - open.size()), QStringLiteral("{TC%1}").arg(number), context, text);
    return true;
}

void UndoRedoTree::StripUserTag(sUndoStep& step)
{
    const int at = step.label.indexOf(QLatin1String("{UT}"));
    if (at < 0)
        return;
    // The tag's text runs to the next brace or the end of the label, so "Paste{UT}abc{TC}x"
    // becomes "Paste{TC}x".
    const int next = step.label.indexOf(QLatin1Char('{'), at + 4);
    step.label.remove(at, (next < 0 ? step.label.size() : next) - at);
}

// An open transaction moves with its tree. A new member needs a line here too, or the trees would
// exchange only part of their state.
void UndoRedoTree::Swap(UndoRedoTree& other) noexcept
{
    std::swap(limit_, other.limit_);
    std::swap(current_, other.current_);
    std::swap(saved_, other.saved_);
    std::swap(open_, other.open_);
    std::swap(merge_, other.merge_);
    std::swap(pending_, other.pending_);
    std::swap(pendingTarget_, other.pendingTarget_);
}

} // namespace Orvex::Document
