/*
 * Lists, as constant data, the reasons for which a program is refused, most of them with a small
 * program that brings the refusal about and the line it falls on. The rows stand in three groups
 * by who refuses: first the reader, then the general rules, then the line rules. Nothing is
 * computed here; the array is private to this file and is handed out whole, as a read-only view,
 * through the one function at the end.
 */
#include "tests/refusals/RefusalTable.h"

namespace kw::test {
namespace {

using enum RefusedBy;

constexpr RefusalEntry kTable[] = {
    // The reader: what no rules can follow.
    {"a parameter or an expression",
     "`#` variables and `[ ]` expressions are worked out by the control, so "
     "their moves are unknown here.",
     Reader, "fixture:refuse-parameter.nc", 2},
    {"an O word (a subroutine or program flow)",
     "Subroutines, `call`, `if` and `while` run moves that cannot be followed "
     "line by line.",
     Reader, "fixture:refuse-o-word.nc", 2},
    {"a program number (O) after the first move",
     "Only a program number line before the first move (`O1001`) is read.", Reader,
     "fixture:refuse-program-number-after-move.nc", 3},
    {"text after a \"%\"", "A % line marks the start or end of the tape and holds nothing else.",
     Reader, "%abc\n", 1},
    {"a comment that is not closed",
     "The rest of the line would be read differently by each control.", Reader,
     "fixture:refuse-open-comment.nc", 2},
    {"a character that is no part of a word", "A byte no G-code word holds.", Reader, "G0 Z5 @\n",
     1},
    {"a letter without a number", "A word the control would read as an error or as 0.", Reader,
     "G0 X\n", 1},
    {"a number with more digits than can be followed exactly",
     "More than about 18 digits: exact arithmetic cannot hold it.", Reader,
     "G0 X123456789012345678901\n", 1},
    {"a number too long to follow exactly",
     "A position that grows past what exact arithmetic holds.", Reader,
     "G0 X0.000000000000000001 Z5\nG91 G0 X999999999\n", 2},
    {"a G code this reader does not follow", "Its effect on the toolpath is unknown.", Reader,
     "G51 X0 Y0 P2\n", 1},
    {"an M code this reader does not follow",
     "`M97`, `M98` and `M99` call or leave subprograms, whose moves are not in "
     "this file.",
     Reader, "M98 P100\n", 1},
    {"two G codes of one modal group", "G0 G1 on one line: which one the control takes differs.",
     Reader, "G0 G1 X1\n", 1},
    {"two M codes of one modal group", "M3 M4 on one line.", Reader, "M3 M4 S100\n", 1},
    {"one letter twice on a line", "X1 X2: which one counts differs between controls.", Reader,
     "G0 X1 X2\n", 1},
    {"a word this reader does not know", "A letter no milling control here reads (E, for one).",
     Reader, "G01 X1E2\n", 1},
    {"an axis other than X, Y and Z",
     "A rotary axis that turns (A, B or C at another value than first named, or incremental "
     "and not 0) or an extra axis (U, V, W) changes where the tool cuts.",
     Reader, "fixture:refuse-rotary-axis.nc", 3},
    {"G80 beside a drilling cycle", "A cycle cancelled and started on the same line.", Reader,
     "G80 G81 X0 Y0 Z-1 R1 F100\n", 1},
    {"axis words with G80", "G80 with axis words where no motion mode stood before the cycle.",
     Reader, "G80 X1\n", 1},
    {"axis words with no motion mode in force",
     "`X`, `Y` or `Z` with no `G0`-`G3` or cycle set before.", Reader,
     "fixture:refuse-no-motion-mode.nc", 4},
    {"two M codes on one line that would share its P word", "M62 M64 P1: one P for two outputs.",
     Reader, "M62 M64 P1\n", 1},
    {"a P word that a G code and an M code on the line would share", "G4 M62 P1.", Reader,
     "G4 M62 P1\n", 1},
    {"an M code whose P is not a whole number", "M62 P1.5: no such output.", Reader, "M62 P1.5\n",
     1},
    {"a digital output without its number (P0 to P63)", "M62 to M65 need the output's number.",
     Reader, "M62\n", 1},
    {"a change of units after the tool has moved",
     "G20 or G21 mid-program: every height known so far would change meaning.", Reader,
     "G21\nG0 Z5\nG20\n", 3},
    {"a return home with axis words both with and without numbers",
     "G28 X Z5: which axes go home differs between controls.", Reader, "G28 X Z5\n", 1},
    {"a move in machine coordinates outside G0 and G1", "G53 with an arc.", Reader,
     "G53 G2 X1 Y1 I1\n", 1},
    {"a drilling cycle in incremental distance mode", "Its Z and R would be relative.", Reader,
     "G0 Z5\nG91 G81 X0 Y0 Z-1 R1 F100\n", 2},
    {"a drilling cycle outside the XY plane", "It would drill along X or Y.", Reader,
     "G0 Z5\nG18 G81 X0 Y0 Z-1 R1 F100\n", 2},
    {"a drilling cycle in inverse time feed mode", "G93 with a cycle.", Reader,
     "G0 Z5\nG93 G81 X0 Y0 Z-1 R1 F100\n", 2},
    {"a drilling cycle repeated with an L word", "L repeats it, in G91 at new places.", Reader,
     "G0 Z5\nG81 X0 Y0 Z-1 R1 L2 F100\n", 2},
    {"a drilling cycle without its Z or R", "The depth or the retract plane is missing.", Reader,
     "G0 Z5\nG81 X0 Y0 Z-1 F100\n", 2},
    {"a peck drilling cycle without a peck above zero", "G73 or G83 with no Q, or Q 0.", Reader,
     "G0 Z5\nG83 X0 Y0 Z-1 R1 F100\n", 2},
    {"a drilling cycle whose bottom is above its R", "It would drill upwards.", Reader,
     "G0 Z5\nG81 X0 Y0 Z2 R1 F100\n", 2},
    {"an arc of more than one turn (P)", "P turns of a helix.", Reader,
     "fixture:refuse-arc-turns.nc", 3},
    {"an arc with neither centre nor radius", "G2 or G3 with no I, J, K or R.", Reader,
     "G0 X0 Y0 Z5\nG2 X10 Y0 F100\n", 2},
    {"an arc with both centre and radius", "I, J or K and R on one arc.", Reader,
     "G0 X0 Y0 Z5\nG2 X10 Y0 I5 R5 F100\n", 2},

    {"a comment within a comment with G-code words after its first \")\", where a control ends "
     "the comment and carries them out",
     "A control that ends a comment at its first \")\" would run the words after it.", Reader,
     "fixture:refuse-comment-hides-code.nc", 3},
    {"M72 with no modal state saved (M70) to restore", "LinuxCNC stops there with an error.",
     Reader, "fixture:refuse-m72-nothing-saved.nc", 5},
    {"M72 after the feed or spindle overrides were set (M48 to M53), which it does not restore as "
     "they were saved",
     "LinuxCNC restores the overrides only in part.", Reader, "M50 P0\nM70\nM72\n", 3},
    {"G50 with axis words, which set coordinates on some controls",
     "On a lathe control G50 X Z sets coordinates.", Reader, "G50 X0\n", 1},

    // The general rules: what they cannot convert exactly.
    {"a line the operator may skip (block delete)",
     "/ lines: the passes would differ with the switch.", GeneralRules,
     "fixture:refuse-block-delete-mode.nc", 3},
    {"a move in Z from a height the program has not named",
     "An incremental Z before any absolute height.", GeneralRules,
     "fixture:refuse-incremental-unknown-height.nc", 2},
    {"code after the closing \"%\", which a control that skips \"%\" lines would run",
     "LinuxCNC and Fanuc-style controls stop at the `%` that closes the tape; where one skips "
     "it, the lines after it would cut as written. Comments may follow.",
     GeneralRules, "fixture:refuse-code-after-closing-percent.nc", 9},
    {"a move after the end of the program", "Moves after M2 or M30.", GeneralRules,
     "G0 Z5\nM30\nG0 X1\n", 3},
    {"an offset (G92) that puts the tool below Z 0",
     "It says the tool stands in the stock with no move having taken it there.", GeneralRules,
     "fixture:refuse-offset-below-stock.nc", 3},
    {"an M code this reader does not know, inside a cut",
     "Repeated in every pass or left out of all but one: neither is sure to be "
     "right.",
     GeneralRules, "fixture:refuse-unknown-m-in-cut.nc", 5},
    {"a move below Z 0 after a spindle, tool change or end command in the cut",
     "After `M5`, `M6` or `M30` in a cut, the tool may only rise straight out.", GeneralRules,
     "fixture:refuse-move-after-tool-change-in-cut.nc", 8},
    {"a return home or a machine move below Z 0",
     "A `G28`, `G30` or `G53` move that would take the tool below Z 0.", GeneralRules,
     "G0 X0 Y0 Z5\nG28 Z-1\n", 2},
    {"a drilling cycle whose R plane is below Z 0", "The cycle would rapid down into the stock.",
     GeneralRules, "fixture:refuse-drill-r-below.nc", 3},
    {"a drilling cycle deeper than Max step that cannot be pecked",
     "`G82` and `G84` to `G89` have no peck.", GeneralRules, "fixture:refuse-g82-deep.nc", 3},
    {"a spindle speed, coolant or other machine setting changed inside a cut "
     "that the program "
     "has not set before it, so the passes after the first cannot be set back "
     "to it",
     "Set the speed or coolant before the cut.", GeneralRules,
     "fixture:refuse-coolant-unknown-in-cut.nc", 8},
    {"a spindle speed, coolant or other machine setting changed inside a cut "
     "after a ramp, helix "
     "or arc that goes down or up while moving in X or Y: the earlier passes "
     "leave material under "
     "it that later moves would cut in the new setting",
     "That material would be cut in the wrong setting.", GeneralRules,
     "fixture:refuse-coolant-after-ramp.nc", 8},
    {"an arc in the XZ or YZ plane from or to an unknown position",
     "Its depth along the way is not known.", GeneralRules,
     "G0 Z5\nG1 Z0 F100\nG18 G2 X10 Z-1 I5 K0\n", 3},
    {"an arc of no radius, or whose radius does not reach between its ends",
     "R too small for the distance between the ends.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG2 X10 Y0 R2\n", 3},
    {"an arc whose end is not on its circle", "Its end point, centre and radius disagree.",
     GeneralRules, "G0 X0 Y0 Z5\nG1 Z-1 F100\nG2 X10 Y0 I3 J0\n", 3},
    {"an arc in the XZ or YZ plane that dips below Z 0 by more than Max step",
     "Outside a cut, such an arc would cut deeper than Max step in one go.", GeneralRules,
     "G0 X0 Y0 Z0.2\nG18 G2 X10 Z0.2 I5 K0 F100\n", 2},
    {"a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z "
     "up)",
     "A `G0` into material; check that Z 0 is the top of the stock.", GeneralRules,
     "fixture:refuse-rapid-into-stock.nc", 3},
    {"a rapid move below Z 0 that is not straight up",
     "A `G0` across or into material inside a cut.", GeneralRules,
     "fixture:refuse-rapid-out-sideways.nc", 5},
    {"a spindle, tool change or end command on the line that starts a cut",
     "It would run once per pass.", GeneralRules, "fixture:refuse-tool-change-on-cut-line.nc", 3},
    {"a change of units on the line that starts a cut",
     "Put the `G20` or `G21` on a line before the cut.", GeneralRules,
     "fixture:refuse-units-on-cut-line.nc", 3},
    {"a cut below Z 0 that starts from an unknown height",
     "No height the program travelled at before it to come down from in the "
     "later passes.",
     GeneralRules, "fixture:refuse-cut-from-unknown-height.nc", 5},
    {"a cut below Z 0 that starts from an unknown height moving in X or Y",
     "A ramp's path depends on the height it starts from; plunge straight down "
     "first.",
     GeneralRules, "G0 X0 Y0 Z5\nT2 M6\nG1 X10 Z-1 F100\n", 3},
    {"a change of coordinates or tool offset inside a cut",
     "A work offset, `G92` or tool length offset in a cut would shift the "
     "later passes.",
     GeneralRules, "G0 X0 Y0 Z5\nG1 Z-1 F100\nG55\nG1 X10\n", 3},
    {"cutter compensation inside a cut",
     "With `G41`/`G42` the control, not the program, decides the path of each "
     "pass.",
     GeneralRules, "fixture:refuse-cutter-comp.nc", 4},
    {"inverse time feed inside a cut", "G93: each pass's feeds would change with its length.",
     GeneralRules, "G0 X0 Y0 Z5\nG1 Z-1 F100\nG93 G1 X10 F2\n", 3},
    {"a return home or a move in machine coordinates inside a cut",
     "`G28`, `G30` or `G53` in a cut, other than the `G53` lift to Z 0 or "
     "above that ends it.",
     GeneralRules, "fixture:refuse-machine-move-in-cut.nc", 5},
    {"a drilling cycle inside a cut", "A cycle while the tool is in the stock.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG81 X5 Y0 Z-2 R1\n", 3},
    {"a cut that starts where the program has not said where the tool is",
     "There is no known point to go back to between passes.", GeneralRules,
     "fixture:refuse-unknown-start.nc", 4},
    {"an arc in the XZ or YZ plane below Z 0 in incremental distance mode",
     "Such arcs are cut in passes in `G90` only.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG91 G18 G2 X10 Z0 I5 K0\n", 3},
    {"an arc in the XZ or YZ plane below Z 0 too far from zero for the "
     "output's grid",
     "More than 2^60 units of the output's grid from zero (1.15e15 mm, 1.15e13 "
     "in).",
     GeneralRules, "fixture:refuse-xz-helix-too-far-from-zero.nc", 4},
    {"an arc in the XZ or YZ plane below Z 0 whose end is off its circle by "
     "more than a tenth "
     "of Max step or 0.02 mm",
     "A spiral the passes cannot follow.", GeneralRules,
     "fixture:refuse-xz-arc-far-off-its-circle.nc", 5},
    {"a full circle in the XZ or YZ plane below Z 0",
     "Split it into arcs of less than a full turn.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG18 G2 X0 Z-1 I5 K0\n", 3},
    {"an arc in the XZ or YZ plane below Z 0 on a line with other words",
     "Only its plane word, its coordinates and `F` may share its line.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG18 G2 X10 Z-1 I5 K0 M8\n", 3},
    {"an arc in the XZ or YZ plane below Z 0 with a Max step too small to cut "
     "it in straight "
     "moves on the output's grid",
     "The Max step is too small for the output's grid.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-1 F100\nG18 G2 X10 Z-1 I5 K0\n", 3, 0.0015},
    {"an arc in the XZ or YZ plane below Z 0 too large for Max step to cut it "
     "in straight moves",
     "It would take more than 20,000 straight moves.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-0.05 F100\nG18 G2 X6000000 Z-0.05 I3000000 K0\n", 3, 0.1},
    {"an arc in the XZ or YZ plane below Z 0 too steep for Max step to cut it "
     "in straight moves "
     "on the output's grid",
     "Straight moves on the output's grid cannot follow it within Max step.", GeneralRules,
     "G0 X0 Y0 Z5\nG1 Z-0.05 F100\nG18 G2 X200000 Z-0.05 I100000 K0\n", 3, 0.1},
    {"an arc in the XZ or YZ plane below Z 0 whose straight moves on the "
     "output's grid cannot "
     "stay on or above it",
     "They would cut below the arc.", GeneralRules, "", 0},

    {"M70 to M73 (saving or restoring the modal state) inside a cut",
     "Each pass would save or restore again what another pass left.", GeneralRules,
     "fixture:refuse-modal-restore-in-cut.nc", 6},

    {"a rotary axis (A, B, C) first named inside a cut",
     "The first pass would turn the axis to it there, the later ones not.", GeneralRules,
     "G21 G90 G54\nG0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10 A0\nG0 Z5\n", 4},

    // The line rules (--rules line): what makes them unsound for a program.
    {"whole numbers written with a point after them (X10.), which the line "
     "rules would write "
     "without it",
     "the control may read their X10 as 0.010 mm", LineRules, "G00 X10. Y10. Z1.\nG01 Z-1.\n", 1},
    {"a program in inches (G20)", "their numbers are millimetres", LineRules, "G20\nG00 Z1\n", 1},
    {"incremental distance mode (G91)", "they read every number as absolute", LineRules,
     "G00 X1 G91\n", 1},
    {"cutter compensation (G41, G42)", "the path is the control's to compute", LineRules,
     "G00 X1 Y1 Z1\nG41 D1\n", 2},
    {"a feed mode other than per minute (G93, G95)", "their passes keep the feed as written",
     LineRules, "G95\n", 1},
    {"an arc plane other than XY (G18, G19)", "such an arc may dip below Z 0", LineRules,
     "G00 X1 Y1 Z1\nG18\nG02 X2 Z1 I0.5 K0\n", 2},
    {"absolute arc centres (G90.1)", "their way back is written for relative centres", LineRules,
     "G90.1\n", 1},
    {"a line the operator may skip (block delete)", "/ lines", LineRules, "/M08\n", 1},
    {"a change of coordinates or tool offset", "G54 to G59.3, G92, G43", LineRules,
     "G00 X1 Y1 Z1\nG54\n", 2},
    {"a line after the closing \"%\"", "they would read on and cut what follows in passes",
     LineRules, "%\nG00 X1 Y1 Z1\n%\n(end)\n", 4},
    {"the closing \"%\" inside a plunge's block", "it would end the program after the first pass",
     LineRules, "%\nG00 X1 Y1 Z1\nG01 Z-1\n%\n", 4},
    {"a program end or tool change inside a plunge's block", "it would run once per pass",
     LineRules, "G00 X1 Y1 Z1\nG01 Z-1\nM30\n", 2},
    {"an M code this reader does not know, on a plunge line or in its block",
     "it would run once per pass", LineRules, "G00 X1 Y1 Z1\nG01 Z-1\nM31\nG00 Z1\n", 3},
    {"a drilling cycle, a return home or a move in machine coordinates", "moves they do not read",
     LineRules, "G00 X1 Y1 Z1\nG81 X1 Y1 Z-1 R1 F100\n", 2},
    {"a move without a leading G00 to G03 and a space (a modal move, a line "
     "number, a short or "
     "glued word)",
     "they read only lines that start so", LineRules, "G0Z5\n", 1},
    {"a move read as another motion", "a line whose motion word they read differently", LineRules,
     "", 0},
    {"an arc outside the XY plane, which may dip below Z 0", "G2 or G3 in G18 or G19", LineRules,
     "", 0},
    {"an arc whose end is not on its circle", "their way back assumes the arc ends there",
     LineRules, "G00 X1 Y1 Z1\nG02 X2 Y1 I0 J0\n", 2},
    {"a move whose X, Y or Z the line rules read differently (glued or "
     "tab-joined words, a "
     "letter in a comment, an exponent)",
     "their reading of the line is not the control's", LineRules, "G00 X1 (Z-5)\n", 1},
    {"a value the line rules would read that the line does not command",
     "a number they would take for a move", LineRules, "", 0},
    {"a line that leaves a plunge's depth moving in X or Y",
     "their passes would each rise on a slant", LineRules,
     "G00 X1 Y1 Z1\nG01 Z-1\nG01 X2\nG01 Y2 Z0\n", 4},
    {"an arc that plunges", "a helix down", LineRules, "G00 X1 Y1 Z1\nG02 X1 Y1 Z-1 I1 J0\n", 2},
    {"a rapid plunge, into the stock below Z 0", "G00 below Z 0", LineRules,
     "G00 X1 Y1 Z1\nG00 Z-1\n", 2},
    {"a plunge that also moves in X or Y", "a ramp", LineRules, "G00 X1 Y1 Z1\nG01 X2 Z-1\n", 2},
    {"a plunge with blanks inside its Z word", "they would rewrite part of the number", LineRules,
     "G00 X1 Y1 Z1\nG01 Z -1\n", 2},
    {"a plunge depth the line rules would round or write with an exponent",
     "their pass depths are written in thousandths", LineRules, "G00 X1 Y1 Z1\nG01 Z-1.0001\n", 2},
    {"a plunge of 100 mm or more, whose pass depths the line rules round "
     "coarsely",
     "five significant digits", LineRules, "G00 X1 Y1 Z1\nG01 Z-100\n", 2},
    {"a spindle, tool change or end command on a plunge line", "it would run once per pass",
     LineRules, "G00 X1 Y1 Z1\nG01 Z-1 F100 T2 M06\n", 2},
    {"a plunge from where the program has not said the tool is",
     "no known point to return to between passes", LineRules, "G01 Z-1\nG01 X5\n", 1},
    {"a plunge start the line rules would round or write with an exponent when "
     "they return to "
     "it",
     "their way back is written in thousandths", LineRules, "G00 X1.0001 Y1 Z1\nG01 Z-1\nG01 X2\n",
     2},
    {"a feed set inside a plunge's block whose plunge line has none",
     "the next pass would plunge at the block's feed", LineRules,
     "G00 X0 Y0 Z1\nG01 Z-1\nG01 X5 Y0\nG01 X10 Y0 F600\nG00 Z1\n", 4},
    {"a spindle command inside a plunge's block, after which the next pass "
     "would cut",
     "the next pass would cut with the spindle as the block left it", LineRules,
     "G00 X0 Y0 Z1\nM03 S1000\nG01 Z-1 F100\nM05\nG01 X5\nG00 Z1\n", 3},
    {"a spindle speed, coolant or other machine setting inside a plunge's "
     "block, which the passes "
     "after the first would keep",
     "the next pass would start in the block's setting", LineRules,
     "G00 X0 Y0 Z1\nG01 Z-1 F100\nM08\nG01 X5\nG00 Z1\n", 3},
    {"M70 to M73, which save or restore the modal state", "The passes would save or restore again.",
     LineRules, "G00 X1 Y1 Z1\nM70\n", 2},
    {"whole numbers all written with a point (X20.0), for a control that would read the line "
     "rules' own (Z-2, X20) as thousandths",
     "Their own numbers have no point: such a control would read them as thousandths.", LineRules,
     "G00 X0 Y0 Z5.000\nG01 Z-1.000 F100\nG01 X10.0 Y1.5\nG00 Z5.000\n", 1},
    {"a Max step below the thousandths the line rules write",
     "No step they can write keeps so small a Max step.", LineRules,
     "G00 X0 Y0 Z1\nG01 Z-0.5 F100\nG01 X5\nG00 Z1\n", 2, 0.0005},
    {"a whole number the line rules would write without a point (Z-1), in a program that writes "
     "none so",
     "The program says nothing of its control, which may read Z-1 as 0.001 mm.", LineRules,
     "G00 X0.5 Y0.5 Z1.5\nG01 Z-1.5 F100\nG01 X2.5\nG00 Z1.5\n", 2},
    {"a rotary axis word (A, B, C), which their passes would repeat", "They read no rotary axis.",
     LineRules, "G00 X1 Y1 Z1 A0\n", 1},
};

}  // namespace

std::span<const RefusalEntry> RefusalTable() { return kTable; }

}  // namespace kw::test
