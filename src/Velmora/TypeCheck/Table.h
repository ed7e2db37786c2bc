// The checker's immutable tables of definitions, in definition order with a name index.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/TypeCheck/PoolAllocator.h"

namespace velmora {

// A name with its hash, so that looking it up in several tables hashes it once.
struct HashedName {
  explicit HashedName(std::string_view t) : text(t), hash(std::hash<std::string_view>{}(t)) {}
  std::string_view text;
  std::size_t hash;
  friend bool operator==(const HashedName& a, std::string_view b) { return a.text == b; }
};

namespace detail {
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const HashedName& name) const { return name.hash; }
};
} // namespace detail

// What a table of T keeps besides its rows and their name index: nothing, but for sets.
template <class T> struct TableExtra {
  explicit TableExtra(const std::vector<std::pair<std::string, T>>&) {}
};

// A table of sets also indexes the elements of its enumerations: an element literal's type is
// the first enumeration that holds the element, and every enumeration type of a set shares the
// set's one list of elements, and every type of a set its one name.
template <> struct TableExtra<TConj> {
  explicit TableExtra(const std::vector<std::pair<std::string, TConj>>& rows);
  std::vector<Rc<std::vector<std::string>>> elements; // per row; null for a comprehension
  std::vector<TyName> names;                          // per row: the name its types carry
  // Keyed by the texts in elements, which live as long as the index.
  std::unordered_map<std::string_view, std::size_t, detail::NameHash> firstEnum;
};

// A table of rows in definition order, possibly with repeated names. The index maps every name
// to its first row, so a lookup costs the same as in a front-to-back search but runs in constant
// time: a program of thousands of definitions would otherwise check in quadratic time. Built
// once, immutable, shared by every context that holds it.
template <class T> class Table {
public:
  using Row = std::pair<std::string, T>;

  Table() = default;
  explicit Table(std::vector<Row> rows) : data_(std::make_shared<const Data>(std::move(rows))) {}
  // A table whose rows carry the names of another table's rows in the same order reads that
  // table's name index instead of building one of its own: a program's function types and its
  // functions are both listed in definition order, and the index is most of a table's cost.
  // Rows of other names get an index of their own.
  template <class U>
  Table(std::vector<Row> rows, const Table<U>& sameNames)
      : data_(sameNamesAs(rows, sameNames)
                  ? std::make_shared<const Data>(std::move(rows), sameNames.data_,
                                                 sameNames.data_->index)
                  : std::make_shared<const Data>(std::move(rows))) {}
  // The table that source returns (the same one on every call), obtained on the first read: a
  // context that is never checked against it never has it built.
  explicit Table(const Table& (*source)()) : source_(source) {}

  const std::vector<Row>& rows() const { return data() ? data_->rows : noRows(); }
  std::size_t size() const { return rows().size(); }
  bool empty() const { return rows().empty(); }
  // The position of the first row of that name, or size() when there is none.
  std::size_t position(std::string_view name) const { return positionOf(name); }
  std::size_t position(const HashedName& name) const { return positionOf(name); }
  // The first row of that name, or null.
  const T* find(std::string_view name) const { return rowOf(positionOf(name)); }
  const T* find(const HashedName& name) const { return rowOf(positionOf(name)); }
  // True when no name stands in two rows.
  bool namesDistinct() const { return !data() || data_->index->size() == data_->rows.size(); }
  const TableExtra<T>& extra() const { return data() ? data_->extra : noExtra(); }
  // A number that no other table of T in this run carries (0: the empty table), so a cache keyed
  // on it never takes a new table for a freed one that had the same address.
  std::uint64_t serial() const { return data() ? data_->serial : 0; }

private:
  template <class> friend class Table;
  using NameIndex =
      std::unordered_map<std::string_view, std::size_t, detail::NameHash, std::equal_to<>,
                         detail::PoolAllocator<std::pair<const std::string_view, std::size_t>>>;
  template <class Key> std::size_t positionOf(const Key& name) const {
    if (!data())
      return 0;
    auto it = data_->index->find(name);
    return it == data_->index->end() ? data_->rows.size() : it->second;
  }
  const T* rowOf(std::size_t i) const { return i < size() ? &data_->rows[i].second : nullptr; }
  struct Data {
    explicit Data(std::vector<Row> r) : rows(std::move(r)), extra(rows) {
      first.reserve(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i)
        first.try_emplace(rows[i].first, i);
    }
    Data(std::vector<Row> r, std::shared_ptr<const void> holder, const NameIndex* shared)
        : rows(std::move(r)), indexHolder(std::move(holder)), index(shared), extra(rows) {}
    std::vector<Row> rows;
    std::uint64_t serial = nextSerial();
    // Keyed by the names in rows, which never change once the table is built; empty when the
    // index of another table is read.
    NameIndex first;
    std::shared_ptr<const void> indexHolder; // that other table, whose names the keys are
    const NameIndex* index = &first;
    TableExtra<T> extra;
  };
  template <class U> static bool sameNamesAs(const std::vector<Row>& rows, const Table<U>& other) {
    if (!other.data() || other.data_->rows.size() != rows.size())
      return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].first != other.data_->rows[i].first)
        return false;
    return true;
  }
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  static const std::vector<Row>& noRows() {
    static const std::vector<Row> none;
    return none;
  }
  static const TableExtra<T>& noExtra() {
    static const TableExtra<T> none{noRows()};
    return none;
  }
  const Data* data() const {
    if (!data_ && source_)
      data_ = source_().data_;
    return data_.get();
  }
  // Filled from source_ on the first read; never changed after that. A context is read on one
  // thread at a time.
  mutable std::shared_ptr<const Data> data_;
  const Table& (*source_)() = nullptr;
};

} // namespace velmora
