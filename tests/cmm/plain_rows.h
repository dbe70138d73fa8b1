#pragma once
// Moves interleaved rows in and out of planes without conversion (the colour-manager tests read
// and write planes through it).
#include "storage/ColorProcessing.h"

#include <cstring>

namespace managertest {

class PlainRows : public Orvex::DataStorage::ColorProcessing
{
public:
    explicit PlainRows(Orvex::DataStorage::PixelFormat f) : f_(f) {}
    Orvex::DataStorage::PixelFormat inputFormat() const override { return f_; }
    Orvex::DataStorage::PixelFormat outputFormat() const override { return f_; }
    void process(const void *in, void *out, int count) const override
    {
        std::memcpy(out, in, size_t(count) * size_t(f_.pixelSize()));
    }

private:
    Orvex::DataStorage::PixelFormat f_;
};

} // namespace managertest
