/* GLib's own file URIs, for the tests of the program's: for each name read on
 * the standard input (each ends with a NUL byte) writes g_filename_to_uri of
 * it on a line of its own, or "-" when GLib refuses the name. */

#include <stdio.h>

#include <glib.h>

int main(void)
{
    GString* name = g_string_new(NULL);
    int c;
    while ((c = getchar()) != EOF) {
        if (c != 0) {
            g_string_append_c(name, (gchar)c);
            continue;
        }
        gchar* uri = g_filename_to_uri(name->str, NULL, NULL);
        puts(uri != NULL ? uri : "-");
        g_free(uri);
        g_string_truncate(name, 0);
    }
    g_string_free(name, TRUE);
    return 0;
}
