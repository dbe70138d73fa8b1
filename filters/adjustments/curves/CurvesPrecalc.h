#pragma once
// The curves tables an apply keeps in its caller's PrecalcHolder under "Curves": one table set of
// one sample type, made for one channel map and the colour channels of one plane. One apply at a
// time uses it (no lock); the tables are counted and may outlive it.

#include "filters/adjustments/curves/CurvesLUT.h"

namespace Orvex::Document {

struct Adjustment_Curves::sPrecalcParams : public RefCounted<MultiThreadedLocks>
{
    // Whether the tables must be made anew for the map: a curve without its table or with a table
    // of another curve, or a table no curve asks for. An identity curve matches the composite's
    // table, or no table when there is no composite.
    bool differsFrom(const ChannelMap& channels) const;

    DataStorage::CurvesTableSet tables;
    // The channel type and the colour channels the tables are made for (0: none made yet).
    int sampleType = 0;
    unsigned colours = 0;
};

} // namespace Orvex::Document
