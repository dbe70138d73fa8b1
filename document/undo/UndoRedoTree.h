#pragma once
// The undo/redo history of a workspace.
//
// Documents are copy on write, so a step stores the whole document as it was after the step,
// shared with every other step wherever nothing changed. Undo, redo and a jump to any step are
// one operation: moving the position; the workspace then installs the position's document.
//
// A step may own a nested node, an isolation group: a filter opens one when it starts, records its
// steps inside, and ends it, so that its whole run becomes one step of the outer history whose
// inner steps can still be visited. Every change of the tree first keeps the tree as it was in
// `saved` and goes on in a copy of the node structure (documents are never copied); an open group
// keeps the tree of the moment it was opened or entered, so leaving it unfinished or cancelling it
// restores the history exactly.
//
// Positions are (node id, index): index -1 is the node's base, k the document of step k. Labels
// carry markup: "{TC}" separates text and translation context (default "UndoRedo"), "{TT<n>}" ...
// "{/TT<n>}" enclose alternative texts, "{UT}" marks a part the workspace removes.
//
// Failures: a jump to an index outside its node logs a critical message on "lib.doc" and returns
// false; positions that cannot exist inside the tree's own bookkeeping are fatal. GUI thread only.

#include "document/data/DocumentData.h"

#include <QString>

#include <vector>

namespace Orvex::Document {

class UndoRedo;

struct sUndoStep
{
    DocumentData::ptr_t document;  // after the step
    QString label;
    QString icon;
    RefPtr<UndoRedo> child;  // the group this step stands for
    // 0 a recorded step or a group's step, 1 the opening step, 2 a checkpoint from a file,
    // 3 an automatic-save checkpoint from a file.
    int kind = 0;
};

class UndoRedo : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<UndoRedo>;

    // A copy of the node structure; documents and saved trees are shared.
    ptr_t DeepCopy() const;

    int id = 0;  // 0 the root, positive named groups, negative unnamed ones
    QString name;
    int kind = 0;
    DocumentData::ptr_t base;
    std::vector<sUndoStep> steps;
    int active = -1;
    ptr_t savedRoot;  // while open: the tree as it was when the group was opened or entered
    int savedActive = -1;
};

struct sUndoPosition
{
    UndoRedo::ptr_t root;
    int nodeId = 0;
    int childIndex = -2;
    QString label;
};

// Documents exchanged with files: entries (document, name), the current one (-1 the last) and
// whether the document was opened as a smart object.
struct sDocumentSnapshots
{
    struct Entry
    {
        DocumentData::ptr_t document;
        QString name;
    };
    std::vector<Entry> entries;
    int current = -1;
    bool asSmartObject = false;
};

class UndoRedoTree
{
public:
    UndoRedoTree();
    // The history goes to the releasing worker (it may hold much storage).
    ~UndoRedoTree();
    UndoRedoTree(const UndoRedoTree&) = delete;
    UndoRedoTree& operator=(const UndoRedoTree&) = delete;

    // A count above 0 limits every node's steps; anything else means no limit.
    void SetLimit(int count);
    int GetLimit() const { return limit_; }

    UndoRedo* GetNode(const sUndoPosition& position) const;
    UndoRedo* CurrentNode() const { return GetNode(current_); }
    UndoRedo* FindNode(int id) const;
    // The document holder of the current position (null only before the first document).
    DocumentData::ptr_t& GetCurrentDocument();
    bool IsSavedDifferent() const;

    // ---- The transaction (Begin, then one of Commit or Rollback).
    void Begin(const sUndoStep& step, bool merge);
    // One step with `document`, unless it is the document the transaction began with.
    void Commit(DocumentData::ptr_t& document);
    // `document` becomes the one recorded at Begin, with the edit state of that moment.
    void Rollback(DocumentData::ptr_t& document);
    bool InTransaction() const { return open_; }
    const sUndoStep& Pending() const { return pending_; }

    // ---- Isolation groups.
    int CreateIsolationGroup(const QString& label, const QString& icon, const char* name, int kind);
    void EndIsolationGroup(int id, bool commit, bool flatten);

    // ---- Navigation.
    bool SetPosition(int nodeId, int index, bool save);
    bool CanUndo(int& nodeId, int& index) const;
    bool CanRedo(int& nodeId, int& index) const;
    // A private copy of the tree and the position in it, for RestoreHistory.
    sUndoPosition KeepHistory() const;
    // Puts back a history kept of the same document, redo part included; outside transactions.
    bool RestoreHistory(const sUndoPosition& kept);

    // ---- Exchange with files.
    // Builds the root from the entries (checkpoints, then the opening step); the selected entry.
    const sDocumentSnapshots::Entry* InitFromSnapshots(const sDocumentSnapshots& snapshots);
    void CollectSnapshots(sDocumentSnapshots& snapshots) const;
    void CollectDocumentsBefore(std::vector<DocumentData::ptr_t>& list) const;
    void CollectDocumentsAfter(const DocumentData* document, std::vector<DocumentData::ptr_t>& list) const;

    // ---- Labels.
    static bool ParseLabel(const QString& label, int number, QString& context, QString& text);
    static void StripUserTag(sUndoStep& step);

    void Swap(UndoRedoTree& other) noexcept;

    const sUndoPosition& Current() const { return current_; }
    const sUndoPosition& Saved() const { return saved_; }
    sUndoPosition& CurrentForEdit() { return current_; }
    sUndoPosition& SavedForEdit() { return saved_; }

    // A step that undo and redo pass over: a checkpoint, or a group without steps.
    static bool IsSkipped(const sUndoStep& step);

private:
    void backup(const QString& label);
    // The document of a node's current position.
    static DocumentData::ptr_t& positionDocument(UndoRedo& node);
    void truncate(UndoRedo& node, int from);
    void removeSteps(UndoRedo& node, int first, int last);
    void enforceLimit(UndoRedo& node);
    // Nodes from the root to the node of the position.
    std::vector<UndoRedo*> pathToCurrent() const;
    // Nodes from the root to the node with `id` (through the first step holding it); empty if none.
    std::vector<UndoRedo*> pathTo(int id) const;
    // The parent of `node` and the index of the step that holds it.
    UndoRedo* parentOf(const UndoRedo& node, int& stepIndex) const;
    [[noreturn]] static void invalidPosition(const char* where, int nodeId, int index);

    int limit_ = -1;
    sUndoPosition current_;
    sUndoPosition saved_;
    bool open_ = false;
    bool merge_ = false;
    sUndoStep pending_;
    ActiveLayers pendingTarget_;
};

} // namespace Orvex::Document
