#pragma once
// An owning reference to a Python object that ordinary headers can carry without including
// pybind11 or Python.h. Copying and destroying need the interpreter (the main thread holds it).
struct _object;

namespace e2::python {

class Ref {
 public:
  Ref() = default;
  // Takes a new reference of its own to p (may be null).
  static Ref borrow(_object* p);
  // Takes over a reference the caller owned.
  static Ref steal(_object* p);
  Ref(const Ref& o);
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(const Ref& o);
  Ref& operator=(Ref&& o) noexcept;
  ~Ref() { reset(); }

  _object* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset();
  bool is(const Ref& o) const { return p_ == o.p_; }

 private:
  _object* p_ = nullptr;
};

}  // namespace e2::python
