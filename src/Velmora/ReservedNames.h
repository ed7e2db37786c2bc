// The localised vocabulary of the language: its colour words, built-in function names,
// keywords, command words, help texts and message fragments. Each entry is the translation of an
// English message id, looked up on its first read and kept for the rest of the run, so no entry
// is translated before start-up has bound the text domain. Entries compare as exact texts.
#pragma once

#include <string>

namespace velmora {

// Colour words: the names of the seven predefined colours, in the order of the colour lookup.
const std::string& tColorBlue();   // "Blue"
const std::string& tColorYellow(); // "Yellow"
const std::string& tColorRed();    // "Red"
const std::string& tColorGreen();  // "Green"
const std::string& tColorBlack();  // "Black"
const std::string& tColorwhite();  // "White"
const std::string& tColorGrey();   // "Gray"

// Display names of values and the words of the empty figures.
const std::string& reservedNameFigure();     // "Figure"
const std::string& reservedNameFigure3D();   // "3D Figure"
const std::string& reservedNameColor();      // "Color"
const std::string& reservedNameEmptyFig();   // "EmptyFig"
const std::string& reservedNameEmptyFig3D(); // "EmptyFig3D"

// Names of the built-in functions, in the order of the built-in tables (the negation "-" is
// a fixed text and not among them).
const std::string& stdFunctionNameRound();      // "round"
const std::string& stdFunctionNameSine();       // "sin"
const std::string& stdFunctionNameCosine();     // "cos"
const std::string& stdFunctionNameSquareRoot(); // "squareroot"
const std::string& stdFunctionNameRGB();        // "rgb"
const std::string& stdFunctionNameRectangle();  // "rect"
const std::string& stdFunctionNameCircle();     // "circ"
const std::string& stdFunctionNameLine();       // "line"
const std::string& stdFunctionNamePolygone();   // "poli"
const std::string& stdFunctionNameJoin();       // "join"
const std::string& stdFunctionNameColor();      // "color"
const std::string& stdFunctionNameMove();       // "move"
const std::string& stdFunctionNameRotate();     // "rotate"
const std::string& stdFunctionNameScale();      // "scale"
const std::string& stdFunctionNameToFig();      // "toFig"
const std::string& stdFunctionNameLine3D();     // "line3D"
const std::string& stdFunctionNameSphere();     // "sphere"
const std::string& stdFunctionNameCylinder();   // "cylinder"
const std::string& stdFunctionNameCube();       // "cube"
const std::string& stdFunctionNameRing();       // "ring"
const std::string& stdFunctionNameJoin3D();     // "join3D"
const std::string& stdFunctionNameColor3D();    // "color3D"
const std::string& stdFunctionNameMove3D();     // "move3D"
const std::string& stdFunctionNameRotate3D();   // "rotate3D"
const std::string& stdFunctionNameScale3D();    // "scale3D"
const std::string& stdFunctionNameRange();      // "range"
const std::string& stdFunctionNameFirst();      // "first"
const std::string& stdFunctionNameRest();       // "rest"

// Keywords of the language.
const std::string& stdFunctionNameIsEmpty(); // "isEmpty"
const std::string& stdFunctionNameInclude(); // "include"
const std::string& stdFunctionNameSet();     // "set"
const std::string& stdFunctionNameIn();      // "in"
const std::string& stdFunctionNameIf();      // "if"
const std::string& stdFunctionNameOr();      // "or"

// Command words, read after the "!" or "?" of an interactive command.
const std::string& reservedHelperExit();   // "exit"
const std::string& reservedHelperLoad();   // "load"
const std::string& reservedHelperReload(); // "reload"
const std::string& reservedHelperHelp();   // "help"
const std::string& reservedHelperFuns();   // "funs"
const std::string& reservedHelperVars();   // "vars"
const std::string& reservedHelperSets();   // "sets"
const std::string& reservedHelperFun();    // "fun"
const std::string& reservedHelperVar();    // "var"
const std::string& reservedHelperSet();    // the very text of stdFunctionNameSet
const std::string& reservedHelperPlot();   // "plot"

// Placeholders shown after a command word on the help screen.
const std::string& reservedHelperProgramName();  // "<program>"
const std::string& reservedHelperFunctionName(); // "<function>"
const std::string& reservedHelperVariableName(); // "<variable>"
const std::string& reservedHelperSetName();      // "<set>"

// Descriptions of the commands on the help screen.
const std::string& reservedHelperExitDesc();   // the very text of reservedHelperExit
const std::string& reservedHelperLoadDesc();   // "load a program"
const std::string& reservedHelperReloadDesc(); // "reload actual program"
const std::string& reservedHelperFunsDesc();   // "list functions"
const std::string& reservedHelperVarsDesc();   // "list variables and its values"
const std::string& reservedHelperSetsDesc();   // "list sets"
const std::string& reservedHelperFunDesc();    // "show domain and codomain of a function"
const std::string& reservedHelperVarDesc();    // "show a variable value"
const std::string& reservedHelperSetDesc();    // "show set definition"
const std::string& reservedHelperPlotDesc();   // "plot a function R -> R"
const std::string& reservedHelperHelpDesc();   // "show this help message"

// Fragments of checker errors, warnings and command replies.
const std::string& msgMultipleDefinitions();       // "was defined more than once. Defined in:"
const std::string& msgDefinition();                // "On definition of"
const std::string& msgArgumentsNotMachingDomain(); // "The number of arguments does not match with
                                                   // domain of the function"
const std::string& msgIsNotDefined();              // "is not defined."
const std::string& msgAgainst();                   // "against"
const std::string& msgSet();                       // "Set"
const std::string& msgFunction();                  // "Function"
const std::string& msgNotExisting();               // "Does not exist"
const std::string& msgDuplicateElements();         // "duplicate elements"
const std::string& msgSubset();                    // "required is a subset of resulting"
const std::string& msgOutOfSet(); // "There is a chance that its value is out of the set."

} // namespace velmora
