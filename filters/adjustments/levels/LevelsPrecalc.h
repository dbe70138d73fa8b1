#pragma once
// The levels tables an apply keeps in its caller's PrecalcHolder under "Levels": one table set of
// one sample type, made for one channel map and the colour channels of one plane (which decide
// the inversion for inks and the channels the composite reaches). One apply at a time uses it
// (no lock); the tables are counted and may outlive it.

#include "filters/adjustments/detail/SampleRows.h"
#include "filters/adjustments/detail/TableSets.h"
#include "filters/adjustments/levels/LevelsLUT.h"

namespace Orvex::Document {

struct Adjustment_Levels::sPrecalcParams : public RefCounted<MultiThreadedLocks>
{
    // Whether the tables must be made anew for the map: an entry without its table or with a
    // table of other parameters, or a table no entry asks for. An identity entry matches the
    // composite's table, or no table when there is no composite.
    bool differsFrom(const ChannelMap& channels) const;
    // Whether tables of T for these parameters on a plane with these colour channels must be made
    // anew (also when the kept ones are of another sample type or other colour channels).
    template <typename T>
    bool differsFrom(const ChannelMap& channels, unsigned colours) const
    {
        return sampleType != detail::sampleCode<T>() || this->colours != colours ||
               differsFrom(detail::reachedChannels(channels, colours));
    }

    DataStorage::LevelsTableSet tables;
    // The channel type and the colour channels the tables are made for (0: none made yet).
    int sampleType = 0;
    unsigned colours = 0;
};

} // namespace Orvex::Document
