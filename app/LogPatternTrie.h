#pragma once

#include <QByteArray>

#include <unordered_map>
#include <vector>

namespace Orvex {

// The prefix patterns of logging rules by their bytes, so that the ones a category name begins
// with are found in time of the name's length (compacting many thousand rules pairwise took
// minutes).
class LogPatternTrie
{
public:
    LogPatternTrie();

    // Marks `pattern` with `index`, replacing an earlier mark of the same pattern.
    void insert(const QByteArray& pattern, int index);
    // The largest mark of a pattern that `name` begins with (the whole name included), -1 for none.
    int lastMarkBeginning(const QByteArray& name) const;

private:
    std::unordered_map<quint64, int> children_;  // (node << 8 | byte) -> node
    std::vector<int> marks_;                     // per node, -1 where no pattern ends
};

}  // namespace Orvex
