#pragma once

// The matrix record through which the 2-D DCT, the wavelet wrapper, the image
// hash and the video frame hash exchange grids and coefficients: rows, columns
// and one pointer per row, element [r][c] being row r, column c. The cells
// live in one block, cleared at creation; the row pointers point into it, so a
// matrix is moved but never copied.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <typename T>
class sMatrix
{
public:
    sMatrix(std::int32_t rowCount, std::int32_t colCount)
        : rows(rowCount),
          cols(colCount),
          cells_(std::make_unique<T[]>(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(colCount)))
    {
        data.resize(static_cast<std::size_t>(rowCount));
        for (std::int32_t r = 0; r < rowCount; ++r)
            data[static_cast<std::size_t>(r)] = cells_.get() + static_cast<std::size_t>(r) * colCount;
    }

    sMatrix(const sMatrix&) = delete;
    sMatrix& operator=(const sMatrix&) = delete;
    sMatrix(sMatrix&&) noexcept = default;
    sMatrix& operator=(sMatrix&&) noexcept = default;

    T* operator[](std::int32_t r) { return data[static_cast<std::size_t>(r)]; }
    const T* operator[](std::int32_t r) const { return data[static_cast<std::size_t>(r)]; }

    // All rows x cols cells, row after row.
    T* Cells() { return cells_.get(); }
    const T* Cells() const { return cells_.get(); }

    void Fill(T value)
    {
        T* p = cells_.get();
        for (std::size_t i = 0, n = CellCount(); i < n; ++i)
            p[i] = value;
    }

    // Same sizes required.
    void CopyFrom(const sMatrix& other) { std::memcpy(cells_.get(), other.cells_.get(), CellCount() * sizeof(T)); }

    std::size_t CellCount() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }

    std::int32_t rows;
    std::int32_t cols;
    std::vector<T*> data; // one pointer per row

private:
    std::unique_ptr<T[]> cells_;
};
