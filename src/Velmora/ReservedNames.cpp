#include "Velmora/ReservedNames.h"

#include "Velmora/Translate.h"

namespace velmora {

// A function-local static is initialised on the first call only, and exactly once.
#define VELMORA_ENTRY(name, id)                                                                    \
  const std::string& name() {                                                                      \
    static const std::string text = translate(id);                                                 \
    return text;                                                                                   \
  }

// Colour words: the names of the seven predefined colours, in the order of the colour lookup.
VELMORA_ENTRY(tColorBlue, "Blue")
VELMORA_ENTRY(tColorYellow, "Yellow")
VELMORA_ENTRY(tColorRed, "Red")
VELMORA_ENTRY(tColorGreen, "Green")
VELMORA_ENTRY(tColorBlack, "Black")
VELMORA_ENTRY(tColorwhite, "White")
VELMORA_ENTRY(tColorGrey, "Gray")

// Display names of values and the words of the empty figures.
VELMORA_ENTRY(reservedNameFigure, "Figure")
VELMORA_ENTRY(reservedNameFigure3D, "3D Figure")
VELMORA_ENTRY(reservedNameColor, "Color")
VELMORA_ENTRY(reservedNameEmptyFig, "EmptyFig")
VELMORA_ENTRY(reservedNameEmptyFig3D, "EmptyFig3D")

// Names of the built-in functions, in the order of the built-in tables (the negation "-" is
// a fixed text and not among them).
VELMORA_ENTRY(stdFunctionNameRound, "round")
VELMORA_ENTRY(stdFunctionNameSine, "sin")
VELMORA_ENTRY(stdFunctionNameCosine, "cos")
VELMORA_ENTRY(stdFunctionNameSquareRoot, "squareroot")
VELMORA_ENTRY(stdFunctionNameRGB, "rgb")
VELMORA_ENTRY(stdFunctionNameRectangle, "rect")
VELMORA_ENTRY(stdFunctionNameCircle, "circ")
VELMORA_ENTRY(stdFunctionNameLine, "line")
VELMORA_ENTRY(stdFunctionNamePolygone, "poli")
VELMORA_ENTRY(stdFunctionNameJoin, "join")
VELMORA_ENTRY(stdFunctionNameColor, "color")
VELMORA_ENTRY(stdFunctionNameMove, "move")
VELMORA_ENTRY(stdFunctionNameRotate, "rotate")
VELMORA_ENTRY(stdFunctionNameScale, "scale")
VELMORA_ENTRY(stdFunctionNameToFig, "toFig")
VELMORA_ENTRY(stdFunctionNameLine3D, "line3D")
VELMORA_ENTRY(stdFunctionNameSphere, "sphere")
VELMORA_ENTRY(stdFunctionNameCylinder, "cylinder")
VELMORA_ENTRY(stdFunctionNameCube, "cube")
VELMORA_ENTRY(stdFunctionNameRing, "ring")
VELMORA_ENTRY(stdFunctionNameJoin3D, "join3D")
VELMORA_ENTRY(stdFunctionNameColor3D, "color3D")
VELMORA_ENTRY(stdFunctionNameMove3D, "move3D")
VELMORA_ENTRY(stdFunctionNameRotate3D, "rotate3D")
VELMORA_ENTRY(stdFunctionNameScale3D, "scale3D")
VELMORA_ENTRY(stdFunctionNameRange, "range")
VELMORA_ENTRY(stdFunctionNameFirst, "first")
VELMORA_ENTRY(stdFunctionNameRest, "rest")

// Keywords of the language.
VELMORA_ENTRY(stdFunctionNameIsEmpty, "isEmpty")
VELMORA_ENTRY(stdFunctionNameInclude, "include")
VELMORA_ENTRY(stdFunctionNameSet, "set")
VELMORA_ENTRY(stdFunctionNameIn, "in")
VELMORA_ENTRY(stdFunctionNameIf, "if")
VELMORA_ENTRY(stdFunctionNameOr, "or")

// Command words, read after the "!" or "?" of an interactive command.
VELMORA_ENTRY(reservedHelperExit, "exit")
VELMORA_ENTRY(reservedHelperLoad, "load")
VELMORA_ENTRY(reservedHelperReload, "reload")
VELMORA_ENTRY(reservedHelperHelp, "help")
VELMORA_ENTRY(reservedHelperFuns, "funs")
VELMORA_ENTRY(reservedHelperVars, "vars")
VELMORA_ENTRY(reservedHelperSets, "sets")
VELMORA_ENTRY(reservedHelperFun, "fun")
VELMORA_ENTRY(reservedHelperVar, "var")
const std::string& reservedHelperSet() {
  return stdFunctionNameSet();
}
VELMORA_ENTRY(reservedHelperPlot, "plot")

// Placeholders shown after a command word on the help screen.
VELMORA_ENTRY(reservedHelperProgramName, "<program>")
VELMORA_ENTRY(reservedHelperFunctionName, "<function>")
VELMORA_ENTRY(reservedHelperVariableName, "<variable>")
VELMORA_ENTRY(reservedHelperSetName, "<set>")

// Descriptions of the commands on the help screen.
const std::string& reservedHelperExitDesc() {
  return reservedHelperExit();
}
VELMORA_ENTRY(reservedHelperLoadDesc, "load a program")
VELMORA_ENTRY(reservedHelperReloadDesc, "reload actual program")
VELMORA_ENTRY(reservedHelperFunsDesc, "list functions")
VELMORA_ENTRY(reservedHelperVarsDesc, "list variables and its values")
VELMORA_ENTRY(reservedHelperSetsDesc, "list sets")
VELMORA_ENTRY(reservedHelperFunDesc, "show domain and codomain of a function")
VELMORA_ENTRY(reservedHelperVarDesc, "show a variable value")
VELMORA_ENTRY(reservedHelperSetDesc, "show set definition")
VELMORA_ENTRY(reservedHelperPlotDesc, "plot a function R -> R")
VELMORA_ENTRY(reservedHelperHelpDesc, "show this help message")

// Fragments of checker errors, warnings and command replies.
VELMORA_ENTRY(msgMultipleDefinitions, "was defined more than once. Defined in:")
VELMORA_ENTRY(msgDefinition, "On definition of")
VELMORA_ENTRY(msgArgumentsNotMachingDomain,
              "The number of arguments does not match with domain of the function")
VELMORA_ENTRY(msgIsNotDefined, "is not defined.")
VELMORA_ENTRY(msgAgainst, "against")
VELMORA_ENTRY(msgSet, "Set")
VELMORA_ENTRY(msgFunction, "Function")
VELMORA_ENTRY(msgNotExisting, "Does not exist")
VELMORA_ENTRY(msgDuplicateElements, "duplicate elements")
VELMORA_ENTRY(msgSubset, "required is a subset of resulting")
VELMORA_ENTRY(msgOutOfSet, "There is a chance that its value is out of the set.")

#undef VELMORA_ENTRY

} // namespace velmora
