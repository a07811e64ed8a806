import { useMemo, useState, type KeyboardEvent, type ReactNode } from "react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { localeTag } from "../i18n";
import { joinClassNames } from "./classNames";
import { Skeleton } from "./Skeleton";
import { createSortCollator, nextSortState, sortRows, type SortKey, type SortState } from "./tableSort";

export { dateSortValue } from "./tableSort";

export interface TableColumn<T> {
  key: string;
  header: ReactNode;
  render: (row: T) => ReactNode;
  sortValue?: (row: T) => SortKey;
  sortable?: boolean;
  /** Gives way when the table is narrower than its content: the column takes what the others leave and cuts its text to one line. */
  truncate?: boolean;
  /** The column names the row (a person, an entry): it keeps room for a usual name of about twenty characters, however narrow the table. */
  names?: "text" | "withAvatar";
  /** A secondary column, left out while the table is narrow; the row should show its content elsewhere then. */
  onlyWhenWide?: boolean;
  className?: string;
}

export interface TableProps<T> {
  columns: TableColumn<T>[];
  data: readonly T[];
  keyExtractor: (row: T) => string;
  onRowClick?: (row: T) => void;
  emptyMessage?: ReactNode;
  isLoading?: boolean;
}

const LOADING_ROWS = 5;

// Padding narrows with the table's own width, not the window's: the sidebar's state changes the room too.
const CELL_X = "px-2 @2xl:px-3 @4xl:px-6";

function cutClass<T>(column: TableColumn<T>): string | false {
  return column.truncate === true && "max-w-0 truncate";
}

// About twenty characters of the body text, and the small avatar with its gap beside them.
const NAME_ROOM = { text: "10rem", withAvatar: "12.75rem" } as const;

function wideOnlyClass<T>(column: TableColumn<T>): string | false {
  return column.onlyWhenWide === true && "hidden @4xl:table-cell";
}

function cellContent<T>(column: TableColumn<T>, row: T): ReactNode {
  const content = column.render(row);
  if (!column.names) return content;
  // The content's own minimum is what holds the column open; a cell's min-width is not honoured by every table layout.
  return <div style={{ minWidth: NAME_ROOM[column.names] }}>{content}</div>;
}

function isSortable<T>(column: TableColumn<T>): boolean {
  return column.sortable !== false && column.sortValue !== undefined;
}

function isActivationKey(event: KeyboardEvent): boolean {
  return event.key === "Enter" || event.key === " ";
}

const CONTROLS = 'button, a[href], input, select, textarea, label, summary, [role="button"], [role="link"], [role="checkbox"], [role="menuitem"]';

/** A click or Enter on a control inside a row belongs to that control alone, not to the row as well. */
function startedInControl(target: EventTarget, row: Element): boolean {
  if (!(target instanceof Element)) return false;
  const control = target.closest(CONTROLS);
  return control !== null && control !== row && row.contains(control);
}

export function Table<T>({ columns, data, keyExtractor, onRowClick, emptyMessage, isLoading = false }: TableProps<T>) {
  const { i18n } = useAppTranslation();
  const [sort, setSort] = useState<SortState | null>(null);
  const collator = useMemo(() => createSortCollator(localeTag(i18n.language)), [i18n.language]);

  const sortColumn = sort ? columns.find((column) => column.key === sort.columnKey) : undefined;
  const rows = useMemo(() => {
    if (!sort || !sortColumn?.sortValue) return data;
    return sortRows(data, sortColumn.sortValue, sort.direction, collator);
  }, [data, sort, sortColumn, collator]);

  const activate = (columnKey: string) => setSort((current) => nextSortState(current, columnKey));
  // The columns that give way share the room the others leave, rather than the first taking all of it.
  const cutCount = columns.filter((column) => column.truncate === true).length;

  return (
    <div className="@container overflow-x-auto rounded-xl border border-border">
      <table className="w-full text-left text-sm">
        <thead className="border-b border-border bg-surface-hover">
          <tr>
            {columns.map((column) => {
              const sortable = isSortable(column);
              const direction = sort && sort.columnKey === column.key && sortable ? sort.direction : null;
              return (
                <th
                  key={column.key}
                  scope="col"
                  style={column.truncate === true ? { width: `${100 / cutCount}%` } : undefined}
                  aria-sort={direction ? (direction === "asc" ? "ascending" : "descending") : undefined}
                  tabIndex={sortable ? 0 : undefined}
                  onClick={sortable ? () => activate(column.key) : undefined}
                  onKeyDown={
                    sortable
                      ? (event) => {
                          if (!isActivationKey(event)) return;
                          event.preventDefault();
                          activate(column.key);
                        }
                      : undefined
                  }
                  className={joinClassNames(
                    CELL_X,
                    "py-3 text-xs font-medium uppercase tracking-wider text-text-secondary",
                    wideOnlyClass(column),
                    sortable &&
                      "cursor-pointer select-none hover:text-text focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-primary/50",
                    column.className,
                  )}
                >
                  {column.header}
                  {direction && (
                    <span aria-hidden="true" className="ml-1 text-[0.625rem]">
                      {direction === "asc" ? "▲" : "▼"}
                    </span>
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody className="divide-y divide-border bg-surface">
          {isLoading ? (
            Array.from({ length: LOADING_ROWS }, (_, index) => (
              <tr key={`loading-${index}`} data-loading-row="">
                {columns.map((column) => (
                  <td key={column.key} className={joinClassNames(CELL_X, "py-4", wideOnlyClass(column))}>
                    <Skeleton variant="text" />
                  </td>
                ))}
              </tr>
            ))
          ) : rows.length === 0 ? (
            <tr>
              <td colSpan={columns.length} className={joinClassNames(CELL_X, "py-12 text-center text-text-muted")}>
                {emptyMessage}
              </td>
            </tr>
          ) : (
            rows.map((row) => (
              <tr
                key={keyExtractor(row)}
                tabIndex={onRowClick ? 0 : undefined}
                onClick={
                  onRowClick
                    ? (event) => {
                        if (startedInControl(event.target, event.currentTarget)) return;
                        onRowClick(row);
                      }
                    : undefined
                }
                onKeyDown={
                  onRowClick
                    ? (event) => {
                        if (event.target !== event.currentTarget || !isActivationKey(event)) return;
                        event.preventDefault();
                        onRowClick(row);
                      }
                    : undefined
                }
                className={joinClassNames(
                  onRowClick &&
                    "cursor-pointer transition-colors hover:bg-surface-hover focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-primary",
                )}
              >
                {columns.map((column) => (
                  <td key={column.key} className={joinClassNames(CELL_X, "py-4 text-text", cutClass(column), wideOnlyClass(column), column.className)}>
                    {cellContent(column, row)}
                  </td>
                ))}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
