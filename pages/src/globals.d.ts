/** The program's version ("1.11.0"), written in by the build. */
declare const __VANTOR_VERSION__: string;
