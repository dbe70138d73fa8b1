#pragma once

#include <QByteArray>

#include <unordered_map>
#include <vector>

namespace Orvex {

// The prefix patterns of logging rules by their bytes, so that the ones a category name begins
// with are found in time of the name's length (compacting many thousand rules pairwise took
// minutes). A node stands only where patterns part or end, its edge a run of a pattern's bytes:
// a node per byte took some fifty bytes of memory for every byte of a long rules text.
class LogPatternTrie
{
public:
    LogPatternTrie();

    // Marks `pattern` with `index`, replacing an earlier mark of the same pattern.
    void insert(const QByteArray& pattern, int index);
    // The largest mark of a pattern that `name` begins with (the whole name included), -1 for none.
    int lastMarkBeginning(const QByteArray& name) const;
    // Nodes, the root included: at most one more than twice the distinct patterns.
    int nodeCount() const { return int(nodes_.size()); }

private:
    struct Node
    {
        int source;  // the pattern in sources_ that holds the edge's bytes
        int begin;   // the edge's bytes within it
        int length;
        int mark;    // -1 where no pattern ends
    };

    const char* label(const Node& node) const;
    int matchingLength(const Node& node, const QByteArray& text, int at) const;
    int child(int node, char byte) const;
    int addNode(const Node& node);
    void splitEdge(int parent, int node, int length);

    std::unordered_map<quint64, int> children_;  // (node << 8 | first byte of the edge) -> node
    std::vector<Node> nodes_;
    std::vector<QByteArray> sources_;            // shared, not copied
};

}  // namespace Orvex
