#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data exchanged with a model run: element types, shapes and tensors. A tensor either owns its
// bytes or refers to the caller's buffer, which must then outlive it.

namespace Orvex {
namespace NN {

enum class DataType : int {
    Error = 0,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float32,
    Float64,
    Float16,
    BFloat16,
};

const char* dataTypeName(DataType type);
std::size_t dataTypeSize(DataType type);

class DataShape
{
public:
    static constexpr int MaxDims = 5;

    DataShape() = default;
    // Throws std::runtime_error "DataShape: too many dimensions" beyond MaxDims.
    DataShape(std::initializer_list<std::int64_t> dims);
    explicit DataShape(const std::vector<std::int64_t>& dims);

    int count() const { return count_; }
    std::int64_t operator[](int i) const { return dims_[i]; }
    const std::int64_t* data() const { return dims_; }
    // The product of the dimensions (1 without any).
    std::int64_t elementCount() const;
    // "[1, 512, 512, 3]"
    std::string toString() const;
    bool operator==(const DataShape& other) const;

private:
    std::int64_t dims_[MaxDims] = {};
    int count_ = 0;
};

struct TensorInfo
{
    DataType type = DataType::Error;
    DataShape shape;
};

class Tensor
{
public:
    Tensor() = default;
    // Owned, zero-filled.
    explicit Tensor(const TensorInfo& info);
    // Over external data, not copied.
    Tensor(DataType type, const DataShape& shape, void* data);

    const TensorInfo& info() const { return info_; }
    DataType type() const { return info_.type; }
    const DataShape& shape() const { return info_.shape; }
    std::size_t byteSize() const;
    const void* data() const { return external_ ? external_ : owned_.data(); }
    void* dataRW() { return external_ ? external_ : owned_.data(); }

    // Copies the elements into destination in the element type of as; throws std::runtime_error
    // "Tensor {shape}, attempt to save as {shape}" when the element counts differ.
    void saveAs(void* destination, const TensorInfo& as) const;

private:
    TensorInfo info_;
    std::vector<std::uint8_t> owned_;
    void* external_ = nullptr;
};

} // namespace NN
} // namespace Orvex
