#pragma once

#include <QString>

#include <map>

// Named, weighted stages of one long operation's progress bar. The operation declares every
// stage's weight first, then asks for a stage's share of the total as it enters it and starts a
// progress stage of that size (ProgressData::NextStage).
//
// A plain value owned by the operation (usually a local); not thread-safe.

namespace Orvex {

class StageWeights
{
public:
    // Stores |weight| under the name. Declaring a name again replaces its weight, and the total
    // follows, so the shares keep summing to 1.
    void setWeight(const QString& name, double weight);
    // weight / total for a declared name (a total of 0 counts as 1); 0 for an undeclared name,
    // which is not added.
    double share(const QString& name) const;

    double total() const { return total_; }

private:
    std::map<QString, double> weights_;
    double total_ = 0.0;
};

} // namespace Orvex
