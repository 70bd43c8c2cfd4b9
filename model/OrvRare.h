// A field that most components leave unset, held apart: one pointer in the
// component instead of the whole value. A calendar reads events by the ten
// thousand, and every byte of the event record is memory the process must
// be given fresh; a rule, a slogan or a creation time is set on few of them.
//
// Reading never makes the value: an unset field reads as the value type's
// default. Writing goes through assignment or Edit, which make it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

template <class T>
class OrvRare {
public:
    OrvRare() = default;
    OrvRare(const T& value) { Assign(value); }
    OrvRare(const OrvRare& other)
    {
        if (other.value_) Assign(*other.value_);
    }
    OrvRare(OrvRare&&) noexcept = default;
    OrvRare& operator=(const OrvRare& other)
    {
        if (this != &other) {
            if (other.value_)
                Assign(*other.value_);
            else
                value_.reset();
        }
        return *this;
    }
    OrvRare& operator=(OrvRare&&) noexcept = default;
    OrvRare& operator=(const T& value)
    {
        Assign(value);
        return *this;
    }
    OrvRare& operator=(T&& value)
    {
        Assign(std::move(value));
        return *this;
    }
    // Texts also take characters and views.
    template <class S, class = std::enable_if_t<std::is_constructible_v<T, const S&> && !std::is_same_v<S, T> &&
                                                 !std::is_same_v<S, OrvRare>>>
    OrvRare& operator=(const S& value)
    {
        return *this = T(value);
    }

    const T& get() const { return value_ ? *value_ : Default(); }
    operator const T&() const { return get(); }
    const T* operator->() const { return &get(); }
    const T& operator*() const { return get(); }
    // The value to change in place, made when unset.
    T& Edit()
    {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    // Back to unset; frees the value.
    void Reset() { value_.reset(); }
    bool IsHeld() const { return value_ != nullptr; }

    // Texts: so that "field.c_str()" and "field.empty()" read as for a string.
    template <class U = T, class = std::enable_if_t<std::is_same_v<U, std::string>>>
    const char* c_str() const
    {
        return get().c_str();
    }
    template <class U = T, class = std::enable_if_t<std::is_same_v<U, std::string>>>
    bool empty() const
    {
        return get().empty();
    }

    friend bool operator==(const OrvRare& a, const OrvRare& b) { return a.get() == b.get(); }
    // The other side's type is ruled out before anything is asked of it:
    // an OrvRare there would ask the same question again, without end.
    template <class S>
        requires(!std::is_same_v<S, OrvRare> && requires(const T& t, const S& s) { t == s; })
    friend bool operator==(const OrvRare& a, const S& b)
    {
        return a.get() == b;
    }
    friend std::ostream& operator<<(std::ostream& out, const OrvRare& field) { return out << field.get(); }

private:
    // An empty text is not held: clearing a field gives its memory back.
    static bool IsEmpty(const T& value)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return value.empty();
        else
            return false;
    }
    template <class U>
    void Assign(U&& value)
    {
        if (IsEmpty(value))
            value_.reset();
        else if (value_)
            *value_ = std::forward<U>(value);
        else
            value_ = std::make_unique<T>(std::forward<U>(value));
    }
    static const T& Default()
    {
        static const T value{};
        return value;
    }

    std::unique_ptr<T> value_;
};
