/* The libcups peer of `qzdescribe --files` for the process benchmark: reads a
 * PPD with ppdOpenFile and prints the same kind of summary (global keywords,
 * every option with its choices and the default marked, the groups with the
 * options in them), then frees it. A program as small as libcups allows: C,
 * linked with libcups alone.
 * With --options it is the peer of `qzdescribe --printer P --options`: the
 * defaults marked, every option on one line as lpoptions -l prints them
 * ("KEYWORD/Text: choice *marked choice ..."). */
#include <cups/ppd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libcups marks its PPD functions deprecated in favour of the IPP calls. */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

static void print_option(const ppd_option_t* option) {
    printf("  %s\n", option->keyword);
    for (int c = 0; c < option->num_choices; ++c) {
        const ppd_choice_t* choice = option->choices + c;
        printf("    %s %s\n", strcmp(choice->choice, option->defchoice) == 0 ? "*" : " ",
               choice->choice);
    }
}

static int refused(const char* path) {
    int line = 0;
    ppd_status_t status = ppdLastError(&line);
    fprintf(stderr, "ppd_summary: %s, line %d: %s\n", path, line, ppdErrorString(status));
    return 1;
}

static int list_options(const char* path) {
    ppd_file_t* ppd = ppdOpenFile(path);
    if (!ppd) return refused(path);
    ppdMarkDefaults(ppd);
    for (ppd_option_t* option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
        printf("%s/%s:", option->keyword, option->text);
        for (int c = 0; c < option->num_choices; ++c)
            printf(" %s%s", option->choices[c].marked ? "*" : "", option->choices[c].choice);
        putchar('\n');
    }
    ppdClose(ppd);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--options") == 0) return list_options(argv[2]);
    if (argc != 2) {
        fputs("usage: ppd_summary [--options] FILE.ppd\n", stderr);
        return 2;
    }
    ppd_file_t* ppd = ppdOpenFile(argv[1]);
    if (!ppd) return refused(argv[1]);
    printf("Description files\n  %s\nGlobal keywords\n", argv[1]);
    printf("  *ModelName: %s\n  *NickName: %s\n", ppd->modelname ? ppd->modelname : "",
           ppd->nickname ? ppd->nickname : "");
    int options = 0;
    for (int g = 0; g < ppd->num_groups; ++g) options += ppd->groups[g].num_options;
    printf("Features (%d, * marks the default)\n", options);
    for (int g = 0; g < ppd->num_groups; ++g)
        for (int o = 0; o < ppd->groups[g].num_options; ++o)
            print_option(ppd->groups[g].options + o);
    printf("Layouts\n");
    for (int g = 0; g < ppd->num_groups; ++g) {
        printf("    *Tab: %s\n", ppd->groups[g].name);
        for (int o = 0; o < ppd->groups[g].num_options; ++o)
            printf("      *ComboBox: -> %s\n", ppd->groups[g].options[o].keyword);
    }
    printf("Constraints (%d)\n", ppd->num_consts);
    ppdClose(ppd);
    return 0;
}
