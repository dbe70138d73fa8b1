#include "nn/Tensor.h"

#include "nn/TensorConvert.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace Orvex {
namespace NN {

std::string_view data_type_name(DataType type)
{
    static const char* const names[] = {"Error", "Int8",  "UInt8",   "Int16",   "UInt16",  "Int32",   "UInt32",
                                        "Int64", "UInt64", "Float32", "Float64", "Float16", "BFloat16"};
    const int i = int(type);
    return i >= 0 && i <= int(DataType::BFloat16) ? names[i] : "";
}

std::size_t data_type_size(DataType type)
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

std::int64_t DataShape::element_count() const
{
    std::int64_t n = 1;
    for (int i = 0; i < count_; ++i) {
        if (dims_[i] <= 0)
            return 0; // a free dimension holds nothing yet
        // a hostile shape saturates, so that its allocation fails instead of wrapping
        if (__builtin_mul_overflow(n, dims_[i], &n))
            n = std::numeric_limits<std::int64_t>::max();
    }
    return n;
}

std::string DataShape::to_string() const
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

bool DataShape::is_interleaved_image(std::int64_t height, std::int64_t width, std::int64_t channels) const
{
    if (count_ < 3 || dims_[count_ - 3] != height || dims_[count_ - 2] != width || dims_[count_ - 1] != channels)
        return false;
    for (int i = 0; i < count_ - 3; ++i)
        if (dims_[i] != 1)
            return false;
    return true;
}

NamesList::NamesList(std::initializer_list<const char*> names)
{
    if (names.size() > std::size_t(MaxEndpoints))
        throw std::runtime_error("NamesList: too many elements");
    for (const char* name : names)
        names_[count_++] = name;
}

Tensor::Tensor(const TensorInfo& info) : info_(info), owner_(true)
{
    const std::uint64_t n = byte_size();
    if (n > std::numeric_limits<std::size_t>::max() / 2)
        throw std::bad_alloc();
    data_ = new std::uint8_t[std::size_t(n)]();
}

Tensor::Tensor(const TensorInfo& info, const void* data)
    : info_(info), data_(static_cast<std::uint8_t*>(const_cast<void*>(data))), readOnly_(true)
{
}

Tensor::Tensor(Tensor&& other) noexcept
    : info_(other.info_), data_(other.data_), owner_(other.owner_), readOnly_(other.readOnly_)
{
    other.info_ = TensorInfo();
    other.data_ = nullptr;
    other.owner_ = other.readOnly_ = false;
}

Tensor& Tensor::operator=(Tensor&& other) noexcept
{
    if (this != &other) {
        release();
        info_ = other.info_;
        data_ = other.data_;
        owner_ = other.owner_;
        readOnly_ = other.readOnly_;
        other.info_ = TensorInfo();
        other.data_ = nullptr;
        other.owner_ = other.readOnly_ = false;
    }
    return *this;
}

Tensor::~Tensor()
{
    release();
}

void Tensor::release() noexcept
{
    if (owner_)
        delete[] data_;
    data_ = nullptr;
    owner_ = false;
}

void* Tensor::data_rw()
{
    if (readOnly_)
        throw std::runtime_error("data_rw() called for read-only Tensor");
    return data_;
}

std::uint64_t Tensor::byte_size() const
{
    std::uint64_t n = 0;
    if (__builtin_mul_overflow(std::uint64_t(info_.shape.element_count()), data_type_size(info_.type), &n))
        return std::numeric_limits<std::uint64_t>::max();
    return n;
}

namespace {

std::string infoText(const TensorInfo& info)
{
    return fmt::format("{:s} {:s}", data_type_name(info.type), info.shape.to_string());
}

} // namespace

std::string Tensor::to_string() const
{
    return infoText(info_);
}

Tensor Tensor::as_type(DataType target) const
{
    if (target == info_.type) {
        Tensor view(info_, data_);
        view.readOnly_ = readOnly_;
        return view;
    }
    Tensor converted(TensorInfo{target, info_.shape});
    convert_n(converted.data_, target, data_, info_.type, std::size_t(info_.shape.element_count()));
    return converted;
}

void Tensor::save_as(void* destination, const TensorInfo& target) const
{
    const std::int64_t n = info_.shape.element_count();
    if (n != target.shape.element_count())
        throw std::runtime_error(fmt::format("Tensor {:s}, attempt to save as {:s}", to_string(), infoText(target)));
    if (target.type == info_.type) {
        if (n)
            std::memcpy(destination, data_, std::size_t(byte_size()));
        return;
    }
    convert_n(destination, target.type, data_, info_.type, std::size_t(n));
}

} // namespace NN
} // namespace Orvex
