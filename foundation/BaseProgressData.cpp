/*
 * Step adds are sequentially consistent and never checked against m_count, so the done count may
 * exceed it.
 */
#include "foundation/BaseProgressData.h"

namespace Orvex {
namespace DataStorage {

void BaseProgressData::step()
{
    m_done.fetch_add(1);
}

void BaseProgressData::step(int n)
{
    m_done.fetch_add(n);
}

BaseProgressData::~BaseProgressData() = default;

} // namespace DataStorage
} // namespace Orvex
