#pragma once
// An immutable list whose copies share one buffer.
//
// A Mesh keeps a CPU-side copy of its vertex and index lists, and meshes are copied freely
// (every draw item of every frame holds its mesh by value). The lists never change after
// construction, so copies share them, just as they share the GPU buffers: copying a mesh
// costs two reference-count increments, whatever its size.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <typename T>
class SharedList {
public:
    SharedList() : list(emptyList()) {}
    SharedList(std::vector<T> values) : list(std::make_shared<const std::vector<T>>(std::move(values))) {}

    size_t size() const { return list->size(); }
    bool empty() const { return list->empty(); }
    const T& operator[](size_t i) const { return (*list)[i]; }
    const T* data() const { return list->data(); }
    typename std::vector<T>::const_iterator begin() const { return list->begin(); }
    typename std::vector<T>::const_iterator end() const { return list->end(); }
    const std::vector<T>& values() const { return *list; }
    operator const std::vector<T>&() const { return *list; }

    // True when both share one buffer (copies of each other).
    bool sharesWith(const SharedList& other) const { return list == other.list; }

private:
    static const std::shared_ptr<const std::vector<T>>& emptyList()
    {
        static const std::shared_ptr<const std::vector<T>> none = std::make_shared<const std::vector<T>>();
        return none;
    }

    std::shared_ptr<const std::vector<T>> list;
};
