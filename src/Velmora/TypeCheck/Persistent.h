// The checker's persistent scopes: the association list of bound names and the balanced map of
// the prompt's variables. Both share their older versions, so a context that keeps one sees it
// unchanged.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Velmora/Support.h"

namespace velmora {

// A persistent association list: putting a binding in front shares the whole older list, so the
// bindings of a call stand in front of its caller's without copying them. Lookup runs from the
// front and the first equal name wins.
template <class T> struct AssocCell;
template <class T> using Assoc = Rc<AssocCell<T>>; // null is the empty list
template <class T> struct AssocCell {
  std::string name;
  T item;
  Assoc<T> next;
};

template <class T> Assoc<T> assocCons(std::string name, T item, Assoc<T> tail) {
  return makeRc<AssocCell<T>>(AssocCell<T>{std::move(name), std::move(item), std::move(tail)});
}
template <class T> const T* assocFind(const Assoc<T>& list, std::string_view name) {
  for (const AssocCell<T>* c = list.get(); c; c = c->next.get())
    if (c->name == name)
      return &c->item;
  return nullptr;
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const Assoc<T>& list) {
  std::vector<std::pair<std::string, T>> rows;
  for (const AssocCell<T>* c = list.get(); c; c = c->next.get())
    rows.emplace_back(c->name, c->item);
  return rows;
}

// The list of a table kept in ascending name order (character codes), one entry per name, with
// (name, item) in its place: an entry of an equal name is replaced. The cells after that place
// are shared.
template <class T> Assoc<T> assocInsOrd(const Assoc<T>& list, std::string name, T item) {
  std::vector<const AssocCell<T>*> before;
  const AssocCell<T>* c = list.get();
  for (; c && c->name < name; c = c->next.get())
    before.push_back(c);
  Assoc<T> tail;
  if (c && c->name == name)
    tail = c->next;
  else if (c)
    tail = before.empty() ? list : before.back()->next;
  Assoc<T> out = assocCons(std::move(name), std::move(item), std::move(tail));
  for (auto it = before.rbegin(); it != before.rend(); ++it)
    out = assocCons((*it)->name, (*it)->item, std::move(out));
  return out;
}

// The assigned variables of the prompt: a persistent map in ascending name order (character
// codes), one entry per name. Binding a name copies only the path to its place and shares the
// rest, so it costs the logarithm of the number of variables, and a context that keeps the old
// table sees it unchanged. The tree is balanced (AVL), so it is only as deep as that logarithm
// and its walks may recurse.
template <class T> class VarTable {
public:
  VarTable() = default;

  explicit operator bool() const { return static_cast<bool>(root_); }
  // The item of that name, or null.
  const T* find(std::string_view name) const {
    for (const Node* n = root_.get(); n;) {
      if (name < n->name)
        n = n->left.get();
      else if (n->name < name)
        n = n->right.get();
      else
        return &n->item;
    }
    return nullptr;
  }
  // The table with (name, item) in its place, replacing an entry of an equal name.
  [[nodiscard]] VarTable with(const std::string& name, T item) const {
    VarTable out;
    out.root_ = insert(root_, name, std::move(item));
    return out;
  }
  // Calls f(name, item) for every entry in ascending name order.
  template <class F> void forEach(F&& f) const {
    std::vector<const Node*> path;
    for (const Node* n = root_.get(); n || !path.empty();) {
      if (n) {
        path.push_back(n);
        n = n->left.get();
        continue;
      }
      n = path.back();
      path.pop_back();
      f(n->name, n->item);
      n = n->right.get();
    }
  }
  std::vector<std::pair<std::string, T>> rows() const {
    std::vector<std::pair<std::string, T>> out;
    forEach([&](const std::string& name, const T& item) { out.emplace_back(name, item); });
    return out;
  }

private:
  struct Node;
  using Link = Rc<Node>;
  struct Node {
    std::string name;
    T item;
    Link left, right;
    int height = 1;
  };
  static int height(const Link& n) { return n ? n->height : 0; }
  static Link make(std::string name, T item, Link left, Link right) {
    const int h = 1 + std::max(height(left), height(right));
    return makeRc<Node>(
        Node{std::move(name), std::move(item), std::move(left), std::move(right), h});
  }
  // The node rebuilt with new children, rotated back into balance where they differ by two.
  static Link balance(const Node& n, Link left, Link right) {
    if (height(left) > height(right) + 1) {
      const Node& l = *left;
      if (height(l.left) >= height(l.right))
        return make(l.name, l.item, l.left, make(n.name, n.item, l.right, std::move(right)));
      const Node& lr = *l.right;
      return make(lr.name, lr.item, make(l.name, l.item, l.left, lr.left),
                  make(n.name, n.item, lr.right, std::move(right)));
    }
    if (height(right) > height(left) + 1) {
      const Node& r = *right;
      if (height(r.right) >= height(r.left))
        return make(r.name, r.item, make(n.name, n.item, std::move(left), r.left), r.right);
      const Node& rl = *r.left;
      return make(rl.name, rl.item, make(n.name, n.item, std::move(left), rl.left),
                  make(r.name, r.item, rl.right, r.right));
    }
    return make(n.name, n.item, std::move(left), std::move(right));
  }
  static Link insert(const Link& at, const std::string& name, T item) {
    if (!at)
      return make(name, std::move(item), Link(), Link());
    const Node& n = *at;
    if (name < n.name)
      return balance(n, insert(n.left, name, std::move(item)), n.right);
    if (n.name < name)
      return balance(n, n.left, insert(n.right, name, std::move(item)));
    return make(name, std::move(item), n.left, n.right);
  }

  Link root_;
};

template <class T> const T* assocFind(const VarTable<T>& table, std::string_view name) {
  return table.find(name);
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const VarTable<T>& table) {
  return table.rows();
}

// The variables the checker sees: the binders of the definition being checked (parameters, a
// comprehension's variable) in front of the prompt's variables. Lookup runs from the front and
// the first equal name wins.
template <class T> struct ScopedVars {
  Assoc<T> bound;
  VarTable<T> prompt;
};
template <class T> const T* assocFind(const ScopedVars<T>& vars, std::string_view name) {
  if (const T* t = assocFind(vars.bound, name))
    return t;
  return vars.prompt.find(name);
}
template <class T> std::vector<std::pair<std::string, T>> assocRows(const ScopedVars<T>& vars) {
  std::vector<std::pair<std::string, T>> rows = assocRows(vars.bound);
  vars.prompt.forEach(
      [&](const std::string& name, const T& item) { rows.emplace_back(name, item); });
  return rows;
}

} // namespace velmora
