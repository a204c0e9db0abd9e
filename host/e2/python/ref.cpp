/*
 * Keeps Python's reference count in step as a Ref is copied, moved or reset.
 */
#include "e2/python/ref.hpp"

#include <Python.h>

namespace e2::python {

Ref Ref::borrow(_object* p) {
  Ref r;
  Py_XINCREF(p);
  r.p_ = p;
  return r;
}

Ref Ref::steal(_object* p) {
  Ref r;
  r.p_ = p;
  return r;
}

Ref::Ref(const Ref& o) : p_(o.p_) { Py_XINCREF(p_); }

Ref& Ref::operator=(const Ref& o) {
  if (this != &o) {
    // Taken before the release, which may drop the last other reference to the same object.
    Py_XINCREF(o.p_);
    reset();
    p_ = o.p_;
  }
  return *this;
}

Ref& Ref::operator=(Ref&& o) noexcept {
  if (this != &o) {
    reset();
    p_ = o.p_;
    o.p_ = nullptr;
  }
  return *this;
}

void Ref::reset() {
  if (p_) {
    _object* p = p_;
    // Emptied first, as the decrement can run Python code that reaches this Ref again.
    p_ = nullptr;
    if (Py_IsInitialized()) Py_DECREF(p);
  }
}

}  // namespace e2::python
