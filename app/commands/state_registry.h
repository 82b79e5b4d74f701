// The managed states: one object of each type, which commands receive by naming that type.
// Filled during start-up, before the first command; it owns nothing.
#pragma once

#include <map>
#include <typeindex>

namespace murel {

class StateRegistry {
 public:
  // A second object of one type is a fatal programming error.
  template <class T>
  void manage(T& state) {
    insert(typeid(T), &state);
  }

  template <class T>
  T* find() const {
    return static_cast<T*>(find(typeid(T)));
  }

 private:
  void insert(std::type_index type, void* state);
  void* find(std::type_index type) const;

  std::map<std::type_index, void*> states_;
};

}  // namespace murel
