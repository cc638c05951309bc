#pragma once
// Weak handle to an engine object (GameObject or Component). It reads as absent once the object
// has been destroyed at the end of a frame: never a dangling pointer. Cheap to copy.
#include <memory>

namespace spire {

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT: assignable from nullptr like a pointer
    explicit Ref(const std::shared_ptr<T>& object) : m_object(object) {}
    template <class U>
    Ref(const Ref<U>& other) : m_object(other.Weak()) {}  // NOLINT: upcast

    // The object, or nullptr once it is gone. The pointer stays valid until the end of the frame.
    T* Get() const { return m_object.lock().get(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return !m_object.expired(); }
    bool operator==(const Ref& other) const {
        return !m_object.owner_before(other.m_object) && !other.m_object.owner_before(m_object);
    }
    bool operator==(std::nullptr_t) const { return m_object.expired(); }
    const std::weak_ptr<T>& Weak() const { return m_object; }
    void Reset() { m_object.reset(); }

  private:
    std::weak_ptr<T> m_object;
};

}  // namespace spire
