#pragma once

#include "foundation/MatrixError.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

// Dense row-major matrices: element (row r, column c) lies at r * columns + c.
//
// MatrixBase holds the size and a pointer to the first element; MatrixDynamic owns the elements
// in a vector (zero-filled at construction) and keeps the pointer on it across copies, moves and
// resizes. A default-constructed matrix is empty (0 x 0). Plain values without locks; size
// mismatches in products throw MatrixError.

namespace Orvex {

template <typename T>
class MatrixBase
{
public:
    virtual ~MatrixBase() = default;

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int width() const { return m_columns; }
    int height() const { return m_rows; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* row(int r) { return m_data + static_cast<std::ptrdiff_t>(r) * m_columns; }
    const T* row(int r) const { return m_data + static_cast<std::ptrdiff_t>(r) * m_columns; }
    T& operator()(int r, int c) { return row(r)[c]; }
    const T& operator()(int r, int c) const { return row(r)[c]; }

protected:
    MatrixBase() = default;
    MatrixBase(const MatrixBase&) = default;
    MatrixBase& operator=(const MatrixBase&) = default;

    int m_columns = 0;
    int m_rows = 0;
    T* m_data = nullptr;
};

template <typename T>
class MatrixDynamic : public MatrixBase<T>
{
public:
    MatrixDynamic() = default;
    // columns x rows zeros. Negative sizes throw std::invalid_argument.
    MatrixDynamic(int columns, int rows) { resize(columns, rows); }
    MatrixDynamic(const MatrixDynamic& o) : MatrixBase<T>(o), m_storage(o.m_storage) { rebind(); }
    MatrixDynamic(MatrixDynamic&& o) noexcept : MatrixBase<T>(o), m_storage(std::move(o.m_storage))
    {
        rebind();
        o.m_columns = o.m_rows = 0;
        o.rebind();
    }
    MatrixDynamic& operator=(const MatrixDynamic& o)
    {
        if (this != &o) {
            m_storage = o.m_storage;
            this->m_columns = o.m_columns;
            this->m_rows = o.m_rows;
            rebind();
        }
        return *this;
    }
    MatrixDynamic& operator=(MatrixDynamic&& o) noexcept
    {
        if (this != &o) {
            m_storage = std::move(o.m_storage);
            this->m_columns = o.m_columns;
            this->m_rows = o.m_rows;
            rebind();
            o.m_storage.clear();
            o.m_columns = o.m_rows = 0;
            o.rebind();
        }
        return *this;
    }
    ~MatrixDynamic() override = default;

    // Keeps the elements in storage order; new ones are value-initialised.
    void resize(int columns, int rows)
    {
        if (columns < 0 || rows < 0)
            throw std::invalid_argument("MatrixDynamic: negative size");
        m_storage.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        this->m_columns = columns;
        this->m_rows = rows;
        rebind();
    }

    bool isEmpty() const { return m_storage.empty(); }
    std::size_t size() const { return m_storage.size(); }
    const std::vector<T>& elements() const { return m_storage; }

private:
    void rebind() { this->m_data = m_storage.empty() ? nullptr : m_storage.data(); }

    std::vector<T> m_storage;
};

// a x b; throws MatrixError "Matrix operator* error" when a's columns differ from b's rows.
template <typename T>
MatrixDynamic<T> operator*(const MatrixDynamic<T>& a, const MatrixDynamic<T>& b)
{
    if (a.columns() != b.rows())
        throw MatrixError("Matrix operator* error");
    MatrixDynamic<T> r(b.columns(), a.rows());
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < b.columns(); ++j) {
            T s = T();
            for (int k = 0; k < a.columns(); ++k)
                s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// m (2 columns, at least 2 rows) times the 2-vector v: (e0 x + e1 y, e2 x + e3 y) of m's first four
// elements; throws MatrixError "Matrix operator* error" for another shape.
template <typename T>
std::array<T, 2> operator*(const MatrixDynamic<T>& m, const std::array<T, 2>& v)
{
    if (m.columns() != 2 || m.rows() < 2)
        throw MatrixError("Matrix operator* error");
    const T* e = m.data();
    return {e[0] * v[0] + e[1] * v[1], e[2] * v[0] + e[3] * v[1]};
}

} // namespace Orvex
