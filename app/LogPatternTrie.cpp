#include "app/LogPatternTrie.h"

#include <algorithm>

namespace Orvex {

namespace {

quint64 edge(int node, char byte)
{
    return (quint64(node) << 8) | quint64(static_cast<unsigned char>(byte));
}

}  // namespace

LogPatternTrie::LogPatternTrie() : marks_{-1} {}

void LogPatternTrie::insert(const QByteArray& pattern, int index)
{
    int node = 0;
    for (const char c : pattern) {
        const auto found = children_.find(edge(node, c));
        if (found != children_.end()) {
            node = found->second;
            continue;
        }
        const int child = int(marks_.size());
        marks_.push_back(-1);
        children_.emplace(edge(node, c), child);
        node = child;
    }
    marks_[size_t(node)] = index;
}

int LogPatternTrie::lastMarkBeginning(const QByteArray& name) const
{
    int node = 0;
    int best = marks_[0];
    for (const char c : name) {
        const auto found = children_.find(edge(node, c));
        if (found == children_.end())
            break;
        node = found->second;
        best = std::max(best, marks_[size_t(node)]);
    }
    return best;
}

}  // namespace Orvex
