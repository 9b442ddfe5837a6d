10 REM Recursive Fibonacci of 30, the recursion through GOSUB with its
20 REM own stack of arguments (S) and first results (R).
30 DIM S(40), R(40)
40 P = 0
50 N = 30
60 GOSUB 1000
70 PRINT F
80 SYSTEM
1000 IF N < 2 THEN F = N : RETURN
1010 P = P + 1
1020 S(P) = N
1030 N = N - 1
1040 GOSUB 1000
1050 R(P) = F
1060 N = S(P) - 2
1070 GOSUB 1000
1080 F = F + R(P)
1090 P = P - 1
1100 RETURN
