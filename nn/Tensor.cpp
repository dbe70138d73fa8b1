#include "nn/Tensor.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace Orvex {
namespace NN {

namespace {

double loadElement(const void* data, DataType type, std::size_t i)
{
    switch (type) {
    case DataType::Int8: return static_cast<const std::int8_t*>(data)[i];
    case DataType::UInt8: return static_cast<const std::uint8_t*>(data)[i];
    case DataType::Int16: return static_cast<const std::int16_t*>(data)[i];
    case DataType::UInt16: return static_cast<const std::uint16_t*>(data)[i];
    case DataType::Int32: return static_cast<const std::int32_t*>(data)[i];
    case DataType::UInt32: return static_cast<const std::uint32_t*>(data)[i];
    case DataType::Int64: return double(static_cast<const std::int64_t*>(data)[i]);
    case DataType::UInt64: return double(static_cast<const std::uint64_t*>(data)[i]);
    case DataType::Float32: return static_cast<const float*>(data)[i];
    case DataType::Float64: return static_cast<const double*>(data)[i];
    default: throw std::runtime_error(fmt::format("Tensor: no conversion from {:s}", dataTypeName(type)));
    }
}

template <typename T>
void storeAs(void* data, std::size_t i, double v)
{
    static_cast<T*>(data)[i] = static_cast<T>(v);
}

void storeElement(void* data, DataType type, std::size_t i, double v)
{
    switch (type) {
    case DataType::Int8: return storeAs<std::int8_t>(data, i, v);
    case DataType::UInt8: return storeAs<std::uint8_t>(data, i, v);
    case DataType::Int16: return storeAs<std::int16_t>(data, i, v);
    case DataType::UInt16: return storeAs<std::uint16_t>(data, i, v);
    case DataType::Int32: return storeAs<std::int32_t>(data, i, v);
    case DataType::UInt32: return storeAs<std::uint32_t>(data, i, v);
    case DataType::Int64: return storeAs<std::int64_t>(data, i, v);
    case DataType::UInt64: return storeAs<std::uint64_t>(data, i, v);
    case DataType::Float32: return storeAs<float>(data, i, v);
    case DataType::Float64: return storeAs<double>(data, i, v);
    default: throw std::runtime_error(fmt::format("Tensor: no conversion to {:s}", dataTypeName(type)));
    }
}

} // namespace

const char* dataTypeName(DataType type)
{
    static const char* const names[] = {"Error", "Int8",  "UInt8",   "Int16",   "UInt16",  "Int32",   "UInt32",
                                        "Int64", "UInt64", "Float32", "Float64", "Float16", "BFloat16"};
    const int i = int(type);
    return i >= 0 && i <= int(DataType::BFloat16) ? names[i] : "";
}

std::size_t dataTypeSize(DataType type)
{
    switch (type) {
    case DataType::Int8:
    case DataType::UInt8: return 1;
    case DataType::Int16:
    case DataType::UInt16:
    case DataType::Float16:
    case DataType::BFloat16: return 2;
    case DataType::Int32:
    case DataType::UInt32:
    case DataType::Float32: return 4;
    case DataType::Int64:
    case DataType::UInt64:
    case DataType::Float64: return 8;
    default: return 0;
    }
}

DataShape::DataShape(std::initializer_list<std::int64_t> dims) : DataShape(std::vector<std::int64_t>(dims)) {}

DataShape::DataShape(const std::vector<std::int64_t>& dims)
{
    if (dims.size() > std::size_t(MaxDims))
        throw std::runtime_error("DataShape: too many dimensions");
    count_ = int(dims.size());
    for (int i = 0; i < count_; ++i)
        dims_[i] = dims[std::size_t(i)];
}

std::int64_t DataShape::elementCount() const
{
    std::int64_t n = 1;
    for (int i = 0; i < count_; ++i)
        n *= dims_[i] < 0 ? 0 : dims_[i]; // a free dimension holds nothing yet
    return n;
}

std::string DataShape::toString() const
{
    std::string text = "[";
    for (int i = 0; i < count_; ++i)
        text += (i ? ", " : "") + std::to_string(dims_[i]);
    return text + "]";
}

bool DataShape::operator==(const DataShape& other) const
{
    if (count_ != other.count_)
        return false;
    for (int i = 0; i < count_; ++i)
        if (dims_[i] != other.dims_[i])
            return false;
    return true;
}

Tensor::Tensor(const TensorInfo& info) : info_(info)
{
    owned_.assign(byteSize(), 0);
}

Tensor::Tensor(DataType type, const DataShape& shape, void* data) : info_{type, shape}, external_(data) {}

std::size_t Tensor::byteSize() const
{
    return std::size_t(info_.shape.elementCount()) * dataTypeSize(info_.type);
}

void Tensor::saveAs(void* destination, const TensorInfo& as) const
{
    const std::int64_t n = info_.shape.elementCount();
    if (n != as.shape.elementCount())
        throw std::runtime_error(
            fmt::format("Tensor {:s}, attempt to save as {:s}", info_.shape.toString(), as.shape.toString()));
    if (as.type == info_.type) {
        std::memcpy(destination, data(), byteSize());
        return;
    }
    for (std::int64_t i = 0; i < n; ++i)
        storeElement(destination, as.type, std::size_t(i), loadElement(data(), info_.type, std::size_t(i)));
}

} // namespace NN
} // namespace Orvex
