#include "Velmora/TypeCheck.h"

namespace velmora {

const Table<FunTy>& stdFunTypes() {
  static const Table<FunTy> table{std::vector<Table<FunTy>::Row>{}};
  return table;
}

} // namespace velmora
