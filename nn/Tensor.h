#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The data exchanged with a model run: element types, shapes and tensors. A tensor either owns its
// bytes or is a read-only view of the caller's buffer, which must then outlive it. Integer elements
// stand for 0..1 (unsigned) or -1..1 (signed), so a change of element type rescales the values.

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

// Empty outside Error to BFloat16.
std::string_view data_type_name(DataType type);
// 0 for Error and outside the table.
std::size_t data_type_size(DataType type);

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
    // The product of the dimensions: 1 without any, 0 once one is 0 or negative; saturates.
    std::int64_t element_count() const;
    // "[1, 512, 512, 3]"
    std::string to_string() const;
    bool operator==(const DataShape& other) const;
    // Whether the shape is height x width x channels, pixel after pixel, behind leading 1s: a
    // planar (1, channels, height, width) or transposed answer of the same size is not.
    bool is_interleaved_image(std::int64_t height, std::int64_t width, std::int64_t channels) const;

private:
    std::int64_t dims_[MaxDims] = {};
    int count_ = 0;
};

// The expected endpoint names of a model, at most MaxEndpoints; the strings are not owned and
// must outlive the list.
class NamesList
{
public:
    static constexpr int MaxEndpoints = 4;

    NamesList() = default;
    // Throws std::runtime_error "NamesList: too many elements" beyond MaxEndpoints.
    NamesList(std::initializer_list<const char*> names);

    int count() const { return count_; }
    std::size_t size() const { return std::size_t(count_); }
    bool empty() const { return count_ == 0; }
    const char* operator[](std::size_t i) const { return names_[i]; }
    const char* const* begin() const { return names_; }
    const char* const* end() const { return names_ + count_; }

private:
    const char* names_[MaxEndpoints] = {};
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
    // Owned and writable, cleared.
    explicit Tensor(const TensorInfo& info);
    // A read-only view of data, which is not copied.
    Tensor(const TensorInfo& info, const void* data);
    Tensor(Tensor&& other) noexcept;
    Tensor& operator=(Tensor&& other) noexcept;
    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;
    ~Tensor();

    const TensorInfo& info() const { return info_; }
    DataType type() const { return info_.type; }
    const DataShape& shape() const { return info_.shape; }
    bool read_only() const { return readOnly_; }
    const void* data() const { return data_; }
    // Throws std::runtime_error "data_rw() called for read-only Tensor" on a view.
    void* data_rw();
    std::uint64_t byte_size() const;
    // "Float32 [1, 512, 512, 3]"
    std::string to_string() const;

    // The own type gives a view of the same data (read-only as this one); another type an owned
    // tensor of the converted elements.
    Tensor as_type(DataType target) const;
    // Writes the elements into destination laid out as target; throws std::runtime_error
    // "Tensor {this}, attempt to save as {target}" when the element counts differ.
    void save_as(void* destination, const TensorInfo& target) const;

private:
    void release() noexcept;

    TensorInfo info_;
    std::uint8_t* data_ = nullptr;
    bool owner_ = false;
    bool readOnly_ = false;
};

} // namespace NN
} // namespace Orvex
