/*
 * Keeps patterns in a tree of shared beginnings and finds the highest index among those a name
 * starts with. Nodes are known by number, their label is a stretch of a stored pattern, and
 * children_ leads from a parent and a first byte to the child. insert splits edges so that every
 * pattern ends exactly at a node, which lets lastMarkBeginning accept or refuse whole edges.
 */
#include "app/LogPatternTrie.h"

#include <algorithm>

namespace Orvex {

namespace {

quint64 edge(int node, char byte)
{
    // Node 3 with the byte "a" (97) gives 3 * 256 + 97 = 865. Without the unsigned cast a negative
    // char would spread its sign bits over the node number.
    return (quint64(node) << 8) | quint64(static_cast<unsigned char>(byte));
}

}  // namespace

LogPatternTrie::LogPatternTrie() : nodes_{{-1, 0, 0, -1}} {}

const char* LogPatternTrie::label(const Node& node) const
{
    return sources_[size_t(node.source)].constData() + node.begin;
}

// How many of the edge's bytes `text` repeats from `at` on.
int LogPatternTrie::matchingLength(const Node& node, const QByteArray& text, int at) const
{
    const char* bytes = label(node);
    const int most = std::min(node.length, text.size() - at);
    int n = 0;
    while (n < most && bytes[n] == text.at(at + n))
        ++n;
    return n;
}

int LogPatternTrie::child(int node, char byte) const
{
    const auto found = children_.find(edge(node, byte));
    return found == children_.end() ? -1 : found->second;
}

int LogPatternTrie::addNode(const Node& node)
{
    nodes_.push_back(node);
    return int(nodes_.size()) - 1;
}

// Puts a node after the first `length` bytes of the edge into `node`.
void LogPatternTrie::splitEdge(int parent, int node, int length)
{
    // A copy, because addNode may move the nodes in memory; the reference below is taken only
    // after it. The old node keeps its number, so its mark and its children stay valid.
    const Node whole = nodes_[size_t(node)];
    const int middle = addNode({whole.source, whole.begin, length, -1});
    children_[edge(parent, label(whole)[0])] = middle;
    Node& rest = nodes_[size_t(node)];
    rest.begin += length;
    rest.length -= length;
    children_.emplace(edge(middle, label(rest)[0]), node);
}

void LogPatternTrie::insert(const QByteArray& pattern, int index)
{
    int node = 0;
    int at = 0;
    while (at < pattern.size()) {
        const int next = child(node, pattern.at(at));
        if (next < 0) {
            sources_.push_back(pattern);
            const int leaf = addNode({int(sources_.size()) - 1, at, pattern.size() - at, -1});
            children_.emplace(edge(node, pattern.at(at)), leaf);
            node = leaf;
            break;
        }
        // at least the edge's first byte matches
        const int matched = matchingLength(nodes_[size_t(next)], pattern, at);
        if (matched < nodes_[size_t(next)].length)
            splitEdge(node, next, matched);
        node = child(node, pattern.at(at));
        at += matched;
    }
    // A repeated pattern replaces its earlier index; an empty one marks the root and so matches
    // every name.
    nodes_[size_t(node)].mark = index;
}

int LogPatternTrie::lastMarkBeginning(const QByteArray& name) const
{
    int node = 0;
    int at = 0;
    int best = nodes_[0].mark;
    while (at < name.size()) {
        const int next = child(node, name.at(at));
        if (next < 0)
            break;
        const Node& n = nodes_[size_t(next)];
        if (matchingLength(n, name, at) < n.length)
            break;
        node = next;
        at += n.length;
        // The highest index wins, not the longest pattern: with "ab" as 5 and "abc" as 2, the name
        // "abcd" gives 5.
        best = std::max(best, n.mark);
    }
    return best;
}

}  // namespace Orvex
