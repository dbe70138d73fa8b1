/*
 * Supplies the fallback behaviour of a kernel: classification by null tests, empty block
 * computations and refusals of the optional abilities. A derived kernel overrides the classify and
 * process overloads of its own arity, and an ability's query together with the method that carries
 * it out. Overriding one overload hides its siblings in C++ name lookup, so a derived class needs
 * a using-declaration to keep them visible.
 */
#include "processing/BaseDataProcessing.h"

namespace Orvex::DataStorage {

BaseDataProcessing::~BaseDataProcessing() = default;

void BaseDataProcessing::setOpacity(float value)
{
    opacity = value;
}

bool BaseDataProcessing::classifiesEveryTile() const
{
    return false;
}

bool BaseDataProcessing::processesTilesApart() const
{
    return false;
}

// Null means no copy; as processesTilesApart also answers false, a kernel that overrides neither
// runs on one thread.
BaseDataProcessing::ptr_t BaseDataProcessing::copyForThread() const
{
    return nullptr;
}

// Tests the pointers, not the values: a uniform zero still counts as uniform, and one null among
// the five gives 0.
int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5)
{
    return (u1 && u2 && u3 && u4 && u5) ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3, const void* u4)
{
    return (u1 && u2 && u3 && u4) ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3)
{
    return (u1 && u2 && u3) ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2)
{
    return (u1 && u2) ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1)
{
    return u1 ? -1 : 0;
}

// Without an override the call returns normally and dst keeps its old contents.
void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const void*, const ISize*,
                                 int)
{
}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const ISize*, int)
{
}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const ISize*, int)
{
}

void BaseDataProcessing::process(void*, const void*, const void*, const ISize*, int)
{
}

void BaseDataProcessing::process(void*, const void*, const ISize*, int)
{
}

bool BaseDataProcessing::handlesChannels() const
{
    return false;
}

void BaseDataProcessing::processChannels(int, void* const*, const void* const*, const void*, const void* const*,
                                         const void*, const ISize*, int)
{
}

bool BaseDataProcessing::processChannelsWithUnion(int, void* const*, const void* const*, const void*,
                                                  const void* const*, const void*, const ISize*, int, void*, float)
{
    return false;
}

// The pointer is left unwritten, so a caller may read *opacity only after true.
bool BaseDataProcessing::unionForm(float*) const
{
    return false;
}

void BaseDataProcessing::unionWritten() {}

} // namespace Orvex::DataStorage
