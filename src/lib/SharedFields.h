#pragma once

// Fields that a worker thread writes while the main thread reads them, with
// no lock. TRelaxed is a plain value whose loads and stores are atomic and
// keep no order with other fields (a state byte, a count). TPublished owns an
// object that one thread makes whole and then hands over: the store releases
// it, the load acquires it, so a reader that sees the pointer sees the whole
// object.

#include <atomic>
#include <memory>

template <class T>
class TRelaxed
{
public:
    TRelaxed(T value = T()) : value_(value) {}
    TRelaxed(const TRelaxed& other) : value_(other.load()) {}
    TRelaxed& operator=(const TRelaxed& other)
    {
        store(other.load());
        return *this;
    }
    TRelaxed& operator=(T value)
    {
        store(value);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

template <class T>
class TPublished
{
public:
    TPublished() = default;
    ~TPublished() { delete ptr_.load(std::memory_order_acquire); }
    TPublished(const TPublished&) = delete;
    TPublished& operator=(const TPublished&) = delete;

    T* get() const { return ptr_.load(std::memory_order_acquire); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Hands over a whole object (null clears); the former one is freed. The
    // caller makes sure no reader holds the former one.
    void reset(std::unique_ptr<T> value = nullptr) { delete ptr_.exchange(value.release(), std::memory_order_acq_rel); }

private:
    std::atomic<T*> ptr_{nullptr};
};
